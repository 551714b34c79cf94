#pragma once
// The front end's way to the running engine's local HTTP API, always at
// 127.0.0.1 with the engine's bearer token.
//
// api(state, method, path, body) -> the engine's JSON answer (null for a 2xx
//   answer that is not JSON)
//   "percorso non valido"     path not under "/api/", or with ".." anywhere
//   "metodo non valido"       not GET, POST or DELETE (checked after the
//                             engine lookup)
//   "Il motore dell'Vavezoru è spento"
//   "archivio: <client text>" the request could not be sent
//   the body text             a non-2xx answer with a body
//   "archivio: 404 Not Found" a non-2xx answer without one
// file(state, id) -> the stored bytes of a document
//   "documento non valido"    id empty or not ASCII letters, digits and "-"
//   "archivio: <client text>", "archivio: <status>", the engine-off text
// add_file(shell, state, request) -> nothing once the engine accepted the
//   document; a follow-up then writes the merged tags and summary.
//   "expected the file's bytes"                 JSON instead of bytes
//   "l'archivio non ha ancora un quaderno"      no notebook
//   "il motore non ha restituito il documento"  no document id came back
//   the engine's "error" text for the path (the inbox copy is removed), the
//   start's texts, the client's text, the system's text for the copy
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archivio/vavezoru.hpp"
#include "common/bytes.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "shell/raw_request.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::archivio {

Result<Json> api(Vavezoru& state, const std::string& method, const std::string& path,
                 const std::optional<Json>& body);
Result<Bytes> file(Vavezoru& state, const std::string& id);
Result<void> add_file(const shell::ShellHandle& shell, Vavezoru& state, const shell::RawRequest& request);

// What the follow-up of an added document needs; it keeps the port and token
// it was given, so a restarted engine simply ends it.
struct AddedDocument {
  std::string base;  // "http://127.0.0.1:<port>"
  std::string notebook;
  std::string token;
  std::string document;
  std::vector<std::string> tags;
  std::filesystem::path inbox;
};

// Polls the notebook's documents (`interval` apart, at most `polls` times)
// until the document is "ready" (tags merged and written) or "error", then
// removes the inbox folder; any failure just ends it.
void watch_added_document(AddedDocument added, std::chrono::milliseconds interval = std::chrono::seconds(3),
                          int polls = 600);

// The user's tags, then the engine's string tags not already present (ASCII
// letters compared without case).
std::vector<std::string> merge_tags(std::vector<std::string> user, const Json& engine_tags);

}  // namespace quilo::archivio
