#pragma once
// Checks what a fixture page reported for each of its calls: {"ok", "value"}
// for an answer, {"ok": false, "error"} for a refusal.
#include <gtest/gtest.h>

#include <span>

#include "common/json.hpp"

namespace quilo::testing {

struct PageCallCase {
  const char* name;
  bool ok;
  Json value_or_error;
};

inline void expect_page_calls(const Json& results, std::span<const PageCallCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json& got = results[c.name];
    ASSERT_TRUE(got.is_object()) << results.dump();
    EXPECT_EQ(got["ok"], c.ok) << got.dump();
    EXPECT_EQ(c.ok ? got["value"] : got["error"], c.value_or_error) << got.dump();
  }
}

}  // namespace quilo::testing
