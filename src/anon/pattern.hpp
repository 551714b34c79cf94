#pragma once
// One compiled PCRE2 pattern (UTF, UCP, DOLLAR_ENDONLY, JIT) searched under a
// match limit.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

namespace quilo::anon {

struct Span {
  std::size_t begin;
  std::size_t end;
};

class Pattern {
 public:
  // `extra` adds compile options (literal, caseless) to the fixed ones.
  Pattern(std::string_view pattern, std::uint32_t extra);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // Every non-overlapping match, leftmost-first; nothing when a search hit
  // the match limit or failed otherwise.
  std::optional<std::vector<Span>> all(std::string_view text) const;

 private:
  pcre2_real_code_8* code_ = nullptr;
};

}  // namespace quilo::anon
