#pragma once
// Automatic tagging: the `claude` tool (print mode, haiku, no tools) reads an
// anonymised document and proposes tags and a summary, which are revealed and
// written to the engine.
//
// autotag(state, document, language, keep, terms, limit) -> true when tags
//   were written; false when the document already has a summary, has no text,
//   or nothing came back to write.
//   "documento non valido"      id empty or not ASCII letters, digits and "-"
//   "Il motore dell'Vavezoru è spento"
//   the anonymiser's text       a search hit its match limit: nothing is sent
//   "risposta senza JSON"       no {...} in the answer
//   the JSON reader's message   the {...} does not parse
//   run_print's texts ("Claude Code non ha risposto in tempo", ...), the
//   client's text for the engine requests, the work folder's system text
#include <chrono>
#include <string>
#include <vector>

#include "archivio/vavezoru.hpp"
#include "common/result.hpp"

namespace quilo::archivio {

inline constexpr std::chrono::seconds autotag_limit{120};

Result<bool> autotag(Vavezoru& state, const std::string& document, const std::string& language,
                     const std::vector<std::string>& keep, const std::vector<std::string>& terms,
                     std::chrono::milliseconds limit = autotag_limit);

// The text between the first "{" and the last "}" of the tool's answer (of its
// "result" member when the output is such an object).
Result<std::string> answer_object(const std::string& output);

}  // namespace quilo::archivio
