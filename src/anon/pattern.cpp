#define PCRE2_CODE_UNIT_WIDTH 8
#include "anon/pattern.hpp"

#include <pcre2.h>

namespace quilo::anon {

namespace {

// Bounds the backtracking of one search; a text that needs more is refused
// rather than sent half anonymised.
constexpr std::uint32_t match_limit = 5'000'000;
constexpr std::uint32_t depth_limit = 100'000;

struct MatchData {
  pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  MatchData() {
    pcre2_set_match_limit(context, match_limit);
    pcre2_set_depth_limit(context, depth_limit);
  }
  ~MatchData() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
  }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
};

}  // namespace

Pattern::Pattern(std::string_view pattern, std::uint32_t extra) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // A literal takes neither UCP nor DOLLAR_ENDONLY; in UTF mode its caseless
  // comparison still folds case by Unicode.
  std::uint32_t options = PCRE2_UTF | extra;
  if ((extra & PCRE2_LITERAL) == 0) options |= PCRE2_UCP | PCRE2_DOLLAR_ENDONLY;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                        &offset, nullptr);
  if (code_ != nullptr) pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
}

Pattern::~Pattern() { pcre2_code_free(code_); }

std::optional<std::vector<Span>> Pattern::all(std::string_view text) const {
  // A pattern that did not compile can hide nothing: refuse rather than pass
  // the text on as if it were clean.
  if (code_ == nullptr) return std::nullopt;
  std::vector<Span> found;
  MatchData match;
  std::size_t from = 0;
  while (from <= text.size()) {
    int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0, match.data,
                         match.context);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) return std::nullopt;
    auto* ovector = pcre2_get_ovector_pointer(match.data);
    Span span{ovector[0], ovector[1]};
    found.push_back(span);
    if (span.end > span.begin) {
      from = span.end;
    } else {
      // An empty match: step over one whole character.
      from = span.end + 1;
      while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
    }
  }
  return found;
}

}  // namespace quilo::anon
