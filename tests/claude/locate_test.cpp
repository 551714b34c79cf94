// Finding the tool: the search list and its order.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "claude/fake_claude.hpp"
#include "claude/tool.hpp"

namespace quilo::claude {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

// Plants files named claude in temporary folders, points PATH and HOME at them, and checks which
// one locate returns and which folders search_folders lists. PATH comes first, then two folders
// under HOME, then fixed system ones. Environment and current folder belong to the whole process,
// so each block restores what it changed.
fs::path tool_in(const fs::path& folder) {
  fs::create_directories(folder);
  std::ofstream(folder / "claude") << "#!/bin/sh\n";
  return folder / "claude";
}

TEST(Locate, SearchesThePathThenTheHomeFoldersThenFixedOnes) {
  testing::TempDir dir;
  const fs::path home = dir.path() / "home";
  const fs::path with_folder = dir.path() / "a";
  fs::create_directories(with_folder / "claude");  // a folder named claude is passed over
  const fs::path on_path = tool_in(dir.path() / "b");
  const fs::path in_home = tool_in(home / ".local" / "bin");
  ScopedEnv home_env("HOME", home.string());
  {
    ScopedEnv path("PATH", with_folder.string() + ":" + on_path.parent_path().string());
    EXPECT_EQ(locate(), on_path);
  }
  {
    ScopedEnv path("PATH", with_folder.string());
    EXPECT_EQ(locate(), in_home);
  }
  {
    ScopedEnv path("PATH", std::nullopt);
    auto folders = search_folders();
    // Stops here if the list is too short for the indexes below.
    ASSERT_GE(folders.size(), 5u);
    EXPECT_EQ(folders[0], home / ".local" / "bin");
    EXPECT_EQ(folders[1], home / ".claude" / "local");
    EXPECT_EQ(folders[2], "/opt/homebrew/bin");
    EXPECT_EQ(folders.back(), "/usr/bin");
  }
  // Relative entries once made the status check look in the app's folder
  // while a run started the project's own "claude".
  for (const char* entries : {"/x::/y", "/x:.:/y", "/x:bin:/y:", ".:/x:/y"}) {
    // An empty PATH entry traditionally means the current folder. From "/x:bin:/y:" both bin and
    // the empty last entry must go, leaving /x and /y before the fixed folders.
    ScopedEnv path("PATH", entries);
    ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(search_folders(),
              (std::vector<fs::path>{"/x", "/y", "/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"}))
        << entries;
  }
  {
    const fs::path here = fs::current_path();
    // From here "rel", "." and the empty entry would each lead to a planted file if they were
    // followed.
    fs::current_path(dir.path());
    tool_in(dir.path() / "rel");
    tool_in(dir.path());
    ScopedEnv path("PATH", "rel:.:");
    ScopedEnv no_home("HOME", std::nullopt);
    auto found = locate();
    fs::current_path(here);
    // The machine may have a real claude in a fixed folder, so the test only says what must not be
    // found.
    if (found) {
      EXPECT_TRUE(found->is_absolute()) << *found;
      EXPECT_NE(found->parent_path(), dir.path() / "rel");
      EXPECT_NE(found->parent_path(), dir.path());
    }
  }
}

// Matches are the exact CLAUDECODE and names starting with CLAUDE_CODE_, the bare prefix included;
// case counts, and CLAUDE_CODEX lacks the final underscore.
TEST(Locate, NestingVariables) {
  struct Case {
    const char* name;
    bool removed;
  } cases[] = {{"CLAUDECODE", true},    {"CLAUDE_CODE_ENTRYPOINT", true}, {"CLAUDE_CODE_", true},
               {"CLAUDE_CODEX", false}, {"CLAUDECODE_X", false},          {"claudecode", false},
               {"CLAUDE_CODE", false}};
  for (const auto& c : cases) EXPECT_EQ(nesting_variable(c.name), c.removed) << c.name;
}

}  // namespace
}  // namespace quilo::claude
