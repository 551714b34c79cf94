// The shipped build (automation off) refuses "--automation" before anything
// starts: no window, no single-instance hand-over, no WebDriver session.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "process/bounded.hpp"

namespace quilo {
namespace {

TEST(ReleaseBuild, RefusesAutomation) {
  const std::vector<std::vector<std::string>> cases = {
      {"--automation"},
      {"quilo://open/module", "--automation"},
  };
  for (const auto& args : cases) {
    process::Command command;
    command.program = QUILO_RELEASE_APP;
    command.args = args;
    const auto finished = process::finish_within(std::move(command), std::chrono::seconds(20));
    ASSERT_TRUE(finished.has_value()) << "the release build kept running with " << args.back();
    EXPECT_FALSE(finished->succeeded);
    EXPECT_EQ(finished->error_text, "quilo: --automation is not available in this build\n");
  }
}

}  // namespace
}  // namespace quilo
