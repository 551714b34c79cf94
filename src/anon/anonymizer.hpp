#pragma once
// Hides names, contacts and other sensitive values in a text before it leaves
// the computer, and puts the real values back into what comes back.
//
// Anonymizer(terms)   the user's reserved terms (label RISERVATO): trimmed,
//                     those under 3 characters dropped, longest (in bytes)
//                     first, stable.
// apply(text)         -> the text with reserved terms, then the nine patterns
//                     (EMAIL, IBAN, CF, PIVA, TELEFONO, INDIRIZZO, AZIENDA,
//                     PERSONA twice) replaced by "[LABEL_N]". Reserved terms
//                     never match inside a placeholder already in the text.
//                     Fails with anonymize_limit_text when a search hits the
//                     match limit: the caller must not send the text then.
// token(label, value) -> the value's placeholder, made when the value is new
//                     (same value: same bytes, ASCII letters folded).
// reveal(text)        -> every known placeholder replaced by its real value.
//
// One owner at a time; nothing is stored or shared.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace quilo::anon {

inline constexpr const char* anonymize_limit_text =
    "Il testo è troppo complesso per essere anonimizzato: non è stato inviato";

class Pattern;

class Anonymizer {
 public:
  explicit Anonymizer(const std::vector<std::string>& terms);
  ~Anonymizer();
  Anonymizer(Anonymizer&&) noexcept;
  Anonymizer& operator=(Anonymizer&&) noexcept;

  Result<std::string> apply(std::string_view text);
  std::string token(std::string_view label, std::string_view value);
  std::string reveal(std::string_view text) const;

  const std::vector<std::string>& terms() const { return terms_; }
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::string> terms_;
  std::vector<std::unique_ptr<Pattern>> term_patterns_;
  std::vector<std::pair<std::string, std::string>> entries_;  // real value, placeholder
  std::map<std::string, std::uint32_t> counters_;
};

// Trims white space, then trailing ",", ".", ";" and ":", then white space.
std::string normalise(std::string_view value);

}  // namespace quilo::anon
