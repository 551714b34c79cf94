#pragma once
// What a target does when a promised property does not hold: names the
// property and aborts, so that libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

namespace quilo::fuzz {

inline void check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

}  // namespace quilo::fuzz
