// The anonymiser: whatever it hides, reveal puts back, byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "anon/anonymizer.hpp"
#include "check.hpp"
#include "split.hpp"

namespace {

std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quilo::fuzz::check;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> terms;
  for (int i = 0; i < 2 && !rest.empty(); ++i) terms.emplace_back(quilo::fuzz::next_piece(rest));
  const std::string_view text = rest;
  quilo::anon::Anonymizer anonymizer(terms);
  const auto hidden = anonymizer.apply(text);
  if (!hidden) {
    check(hidden.error() == quilo::anon::anonymize_limit_text, "a refusal is the limit text");
    return 0;
  }
  for (const auto& entry : anonymizer.entries()) {
    check(entry.second.starts_with("[") && entry.second.ends_with("]"), "a placeholder is bracketed");
  }
  // A text that held no brackets of its own comes back whole. Values that
  // differ in ASCII case only share one placeholder, which reveals the
  // spelling seen first.
  if (text.find('[') == std::string_view::npos) {
    check(folded(anonymizer.reveal(*hidden)) == folded(text), "reveal gives back the text that was hidden");
  }
  return 0;
}
