/*
 * Turns free text into a folder name by testing each code point against one shared compiled
 * pattern and collapsing whatever is refused into single spaces. A space is held back until a kept
 * character follows, so leading ones are dropped. Length is counted in code points, not bytes.
 */
#include "projects/folder_name.hpp"

// Must come before the header: it selects the 8-bit functions, which take UTF-8.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "percent/utf8.hpp"

namespace quilo::projects {

namespace {

// Whether a character is kept: Alphabetic, Nd, Nl or No, or one of " ", "-", "_".
class KeptCharacter {
 public:
  KeptCharacter() {
    static constexpr char source[] = "^[\\p{Alphabetic}\\p{Nd}\\p{Nl}\\p{No} _\\-]$";
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_UCP,
                          &error, &offset, nullptr);
  }
  ~KeptCharacter() { pcre2_code_free(code_); }
  KeptCharacter(const KeptCharacter&) = delete;
  KeptCharacter& operator=(const KeptCharacter&) = delete;

  bool operator()(std::string_view character) const {
    // Without a pattern nothing is kept, and every name comes out as "Progetto".
    if (code_ == nullptr) return false;
    // Match data is made per call because matching writes to it; the compiled pattern is only read
    // and can be shared.
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code_, nullptr);
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(character.data()), character.size(), 0, 0,
                               match, nullptr);
    pcre2_match_data_free(match);
    return rc >= 0;
  }

 private:
  pcre2_code* code_ = nullptr;
};

const KeptCharacter& kept() {
  static const KeptCharacter test;
  return test;
}

}  // namespace

std::string folder_name(std::string_view text) {
  const std::u32string points = percent::decode_code_points(text);
  std::u32string out;
  // "Acme / Sito" sets this three times between the words, yet one space is written.
  bool pending_space = false;
  std::size_t characters = 0;
  for (char32_t point : points) {
    const std::string encoded = percent::encode_code_points(std::u32string_view(&point, 1));
    const bool keep = point != U' ' && kept()(encoded);
    if (!keep) {
      // A blanked or space character: runs collapse, leading ones vanish.
      if (!out.empty()) pending_space = true;
      continue;
    }
    if (pending_space) {
      if (characters == 60) break;
      out.push_back(U' ');
      ++characters;
      pending_space = false;
    }
    if (characters == 60) break;
    out.push_back(point);
    ++characters;
  }
  if (out.empty()) return "Progetto";
  return percent::encode_code_points(out);
}

}  // namespace quilo::projects
