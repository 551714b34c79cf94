// The browser on disk: discovery with fake executables, the profile folder,
// and the lock holder checked against real processes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "browser/discovery.hpp"
#include "browser/holders.hpp"
#include "browser/profile.hpp"
#include "process/child.hpp"
#include "support/temp_dir.hpp"

namespace quilo::browser {
namespace {

namespace fs = std::filesystem;

// Makes missing parent folders first. The file gets no execute permission, and the tests below
// still expect find to count it.
void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "#!/bin/sh\n";
}

struct DiscoveryCase {
  const char* what;
  std::vector<std::string> files;    // relative to the temporary root
  std::vector<std::string> folders;  // likewise
  // When false, the search gets no home folder at all, even if the case puts files under home/.
  bool with_home;
  std::optional<std::pair<std::string, std::string>> expected;  // name, path relative to the root
};

TEST(Find, PrefersChromeThenEdgeThenBraveThenChromium) {
  // Most cases install two candidates, so the result shows which one wins. The browser's rank
  // comes before its place: Chrome in the home folder beats Edge in bin. For the same browser, bin
  // comes before opt.
  const DiscoveryCase cases[] = {
      {"Chrome at home beats Edge in /usr/bin",
       {"home/.local/bin/google-chrome", "bin/microsoft-edge"},
       {},
       true,
       std::pair{"Google Chrome", "home/.local/bin/google-chrome"}},
      {"only Brave, under /opt",
       {"opt/brave.com/brave/brave"},
       {},
       true,
       std::pair{"Brave", "opt/brave.com/brave/brave"}},
      {"Brave by its command name", {"bin/brave-browser"}, {}, true, std::pair{"Brave", "bin/brave-browser"}},
      {"/usr/bin before /opt",
       {"opt/google/chrome/chrome", "bin/google-chrome-stable"},
       {},
       true,
       std::pair{"Google Chrome", "bin/google-chrome-stable"}},
      {"Edge before Chromium",
       {"bin/chromium", "opt/microsoft/msedge/msedge"},
       {},
       true,
       std::pair{"Microsoft Edge", "opt/microsoft/msedge/msedge"}},
      {"nothing installed", {}, {}, true, std::nullopt},
      {"without HOME the home folder is not searched",
       {"home/.local/bin/google-chrome", "bin/chromium"},
       {},
       false,
       std::pair{"Chromium", "bin/chromium"}},
      {"a folder does not count",
       {"bin/chromium"},
       {"bin/google-chrome"},
       true,
       std::pair{"Chromium", "bin/chromium"}},
  };
  for (const auto& c : cases) {
    // A new root for each case, so files of one case can't be found in the next.
    testing::TempDir root;
    for (const auto& file : c.files) touch(root.path() / file);
    for (const auto& folder : c.folders) fs::create_directories(root.path() / folder);
    // The three folders stand in for /usr/bin, /opt and the home folder, which keeps browsers
    // installed on the machine out of the result.
    SearchRoots roots{root.path() / "bin", root.path() / "opt",
                      c.with_home ? std::optional(root.path() / "home") : std::nullopt};
    const auto found = find(roots);
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.what;
    if (found) {
      EXPECT_EQ(found->name, c.expected->first) << c.what;
      EXPECT_EQ(found->executable, root.path() / c.expected->second) << c.what;
    }
  }
}

TEST(Find, FollowsLinksButNotDanglingOnes) {
  testing::TempDir root;
  touch(root.path() / "real" / "chrome");
  fs::create_directories(root.path() / "bin");
  // Chrome ranks above Chromium, so if this link without a target counted, the name found would be
  // Google Chrome.
  fs::create_symlink(root.path() / "missing", root.path() / "bin" / "google-chrome");
  fs::create_symlink(root.path() / "real" / "chrome", root.path() / "bin" / "chromium");
  const auto found = find(SearchRoots{root.path() / "bin", root.path() / "opt", std::nullopt});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "Chromium");
}

TEST(BrowserStatus, AnswersTheNameOrNull) {
  OrderedJson with_name = BrowserStatus{"Brave"};
  // No browser is written as an explicit null; the key is not left out.
  OrderedJson without = BrowserStatus{std::nullopt};
  EXPECT_EQ(with_name.dump(), R"({"name":"Brave"})");
  EXPECT_EQ(without.dump(), R"({"name":null})");
}

TEST(CreateProfile, NewFoldersArePrivate) {
  testing::TempDir root;
  // Neither folder exists yet, so create_profile has to make the parent as well, and the loop
  // checks the mode of both.
  const auto profile = root.path() / "browser-profile-iterate" / "acme1";
  ASSERT_TRUE(create_profile(profile));
  for (const auto& folder : {profile, profile.parent_path()}) {
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode; 0700 leaves access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
  EXPECT_TRUE(create_profile(profile));  // an existing folder is fine

  // A regular file in the place of a parent folder makes the creation fail; the system's own
  // message follows the colon.
  touch(root.path() / "file");
  const auto refused = create_profile(root.path() / "file" / "profile");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Can't prepare the browser profile: Not a directory");
}

TEST(Launch, PreparesPreferencesAndStartsWithTheProfile) {
  testing::TempDir root;
  const auto profile = root.path() / "profile";
  const auto args_file = root.path() / "args";
  const auto script = root.path() / "browser";
  // The script writes each argument on its own line, so the order and the bounds of arguments can
  // be compared. The stream is a temporary and closes at the end of the statement; Linux refuses
  // to execute a file still open for writing.
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << args_file.string()
                        << "'\n";
  fs::permissions(script, fs::perms::owner_all);

  auto child = launch(script, profile, {"--one", "--two"}, "about:blank");
  ASSERT_TRUE(child) << child.error();
  // The arguments file is complete only once the script has ended, so it is read after the wait.
  ASSERT_TRUE(child->wait());
  // The profile did not exist before, so this text is what launch writes for a profile without
  // preferences.
  std::ifstream prefs(profile / "Default" / "Preferences");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(prefs), {}), R"({"translate":{"enabled":false}})");
  std::ifstream args(args_file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(args), {}),
            "--user-data-dir=" + profile.string() +
                "\n--no-first-run\n--no-default-browser-check\n--one\n--two\nabout:blank\n");

  // A program that can't be executed is reported by launch itself, not through the exit status of
  // a child.
  const auto missing = launch(root.path() / "no-such-browser", profile, {}, "about:blank");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Couldn't start the browser: No such file or directory");
}

std::string host_name() {
  // The array starts zeroed and its last byte is never offered to gethostname, so the name ends in
  // a NUL even if it was cut.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return host;
}

// A long-running process whose command line names a profile, as a browser's does.
process::Child holder_process(const fs::path& profile) {
  process::Command command;
  command.program = "/bin/sh";
  // After -c and its script, sh takes "browser" as $0 and the switch as $1: the script ignores
  // both, but they stay visible in the process's command line. The loop keeps the shell itself
  // running, where a lone sleep might replace it and lose those arguments.
  command.args = {"-c", "while :; do sleep 1; done", "browser", "--user-data-dir=" + profile.string()};
  auto child = process::spawn(std::move(command));
  // gtest reports the exception as a failure of the calling test; an ASSERT can't be used in a
  // function that returns a value.
  if (!child) throw std::runtime_error(child.error());
  return std::move(*child);
}

TEST(Holders, OnlyALiveBrowserOfThisProfileOnThisMachine) {
  testing::TempDir root;
  const auto profile = root.path() / "profile";
  const auto other_profile = root.path() / "other";
  fs::create_directories(profile);
  auto holder = holder_process(profile);
  // Differs from holder only in the profile it names, so a lock with its pid tests the command
  // line check alone.
  auto stranger = holder_process(other_profile);
  const auto lock = profile / "SingletonLock";
  // create_symlink fails if the path exists, hence the removal first; removing a missing file is
  // no error. The link points at nothing real: its target text is the lock's content.
  auto lock_to = [&](const std::string& target) {
    fs::remove(lock);
    fs::create_symlink(target, lock);
  };

  EXPECT_TRUE(holders(profile).empty()) << "no lock";
  // The one lock that should be accepted; each one after it spoils a single condition.
  lock_to(host_name() + "-" + std::to_string(holder.pid()));
  EXPECT_EQ(holders(profile), std::vector<std::uint32_t>{static_cast<std::uint32_t>(holder.pid())});
  lock_to("elsewhere-" + std::to_string(holder.pid()));
  EXPECT_TRUE(holders(profile).empty()) << "lock made on another machine";
  lock_to(host_name() + "-" + std::to_string(stranger.pid()));
  EXPECT_TRUE(holders(profile).empty()) << "pid now used by a program of another profile";
  // The test's own process is surely alive, but its command line names no profile.
  lock_to(host_name() + "-" + std::to_string(::getpid()));
  EXPECT_TRUE(holders(profile).empty()) << "pid of an unrelated program";
  lock_to(host_name() + "-nope");
  EXPECT_TRUE(holders(profile).empty()) << "no number";
  fs::remove(lock);
  // Holds the same text as the accepted link, so only the kind of file differs.
  std::ofstream(lock) << host_name() << "-" << holder.pid();
  EXPECT_TRUE(holders(profile).empty()) << "a regular file is not the lock";

  fs::remove(lock);
  // Restores the accepted lock, so that the death of the process is the only thing left to explain
  // an empty answer.
  lock_to(host_name() + "-" + std::to_string(holder.pid()));
  holder.kill();
  // Until it is waited for, a killed child stays as a zombie whose pid still answers a signal 0
  // probe.
  ASSERT_TRUE(holder.wait());
  EXPECT_TRUE(holders(profile).empty()) << "dead process";
  // Its loop has no end of its own, so it has to be killed here.
  stranger.kill();
  (void)stranger.wait();
}

}  // namespace
}  // namespace quilo::browser
