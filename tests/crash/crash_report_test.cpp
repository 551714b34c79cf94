// Crash reports: real child processes that fail, then take_crash_report
// through the real dispatcher in this process, which installs the handler
// for the same application data folder.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "crash/crash.hpp"
#include "support/call_recorder.hpp"
#include "support/test_shell.hpp"

// POSIX leaves it to the program to declare this variable; `posix_spawn` below needs it to hand
// the environment on.
extern char** environ;

namespace quilo {
namespace {

using testing::invoke;
using testing::Settled;
using testing::TestShell;

// One shell for the whole binary: the report path is set once per process.
TestShell& shell() {
  // Made on first use and before the handler is installed, so `install` gets a complete shell.
  static TestShell instance;
  // The comma expression runs `install` and yields true, so the initialiser of a static makes the
  // call happen exactly once.
  static const bool installed = (crash::install(instance), true);
  (void)installed;
  return instance;
}

std::filesystem::path report_file() { return shell().folders().app_data / "crash-report.txt"; }

struct Exit {
  // Stays false when the child could not be started or had to be killed at the limit. `status` is
  // the raw value from `waitpid` and needs the `WIFEXITED` family of macros to be read.
  bool finished = false;
  int status = 0;
};

std::string crash_child() { return std::string(QUILO_BINARY_DIR) + "/tests/crash/crash_child"; }

// Runs the crash child and waits for it, at most 60 seconds.
Exit run_child(const std::string& how, const std::string& program = crash_child()) {
  // The child gets this process's own folder, so it writes its report where `take` will look.
  const std::string folder = shell().folders().app_data.string();
  // `posix_spawn` wants pointers to non-const characters but does not change them. The strings
  // live until the function returns, and the null pointer marks the end of the list.
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()),
                          const_cast<char*>(how.c_str()), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return {};
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < limit) {
    int status = 0;
    // With `WNOHANG` the call returns 0 while the child is still running, so the loop can keep an
    // eye on the limit. A child that outlives it is killed and then waited for, which leaves no
    // zombie.
    if (::waitpid(pid, &status, WNOHANG) == pid) return {true, status};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return {};
}

// Empty means the command answered null, that is, no report. A missing answer or an error is
// recorded as a test failure as well, so a check that expects nothing cannot pass by accident.
// `ADD_FAILURE` is used because the `ASSERT` macros need a function returning void.
std::optional<std::string> take() {
  auto answer = invoke(shell(), "take_crash_report");
  EXPECT_TRUE(answer);
  if (!answer || answer->kind != Settled::Kind::json) {
    ADD_FAILURE() << (answer ? answer->text : "no answer");
    return std::nullopt;
  }
  const Json value = answer->value();
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "crash_child.cpp:<n>" for the line of the child that holds `marker`.
std::string child_place(const std::string& marker) {
  // The number is looked up in the source at run time, so the child can be edited without touching
  // the tests. The first line holding the marker wins, so a marker must not appear earlier in that
  // file.
  std::ifstream source(std::string(QUILO_SOURCE_DIR) + "/tests/crash/crash_child.cpp");
  int number = 0;
  for (std::string line; std::getline(source, line);) {
    ++number;
    if (line.find(marker) != std::string::npos) break;
  }
  return "crash_child.cpp:" + std::to_string(number);
}

TEST(CrashReport, FatalFailuresLeaveOneReport) {
  // An exception that carries no text is reported as `panic`, and a thread that was given no name
  // as `?`.
  struct Case {
    const char* how;
    const char* message;
    const char* marker;  // the line the place must name
    const char* thread;
  };
  const Case cases[] = {
      {"throw", "the disk is on fire", "// throw site", "main"},
      {"throw-in-named-thread", "the disk is on fire", "// throw site", "worker"},
      {"throw-in-unnamed-thread", "the disk is on fire", "// throw site", "?"},
      {"throw-without-text", "panic", "throw 42;", "main"},
      {"segfault", "fatal signal SIGSEGV (invalid memory access)", "// fault site", "main"},
      {"segfault-in-named-thread", "fatal signal SIGSEGV (invalid memory access)", "// fault site",
       "painter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const Exit exit = run_child(c.how);
    ASSERT_TRUE(exit.finished);
    // Death by a signal and a non-zero exit code both pass; only a clean exit would mean that the
    // failure was swallowed.
    EXPECT_FALSE(WIFEXITED(exit.status) && WEXITSTATUS(exit.status) == 0);

    const auto report = take();
    ASSERT_TRUE(report);
    const auto lines = lines_of(*report);
    ASSERT_GE(lines.size(), 3u) << *report;
    EXPECT_EQ(lines[0], c.message);
    const std::string place = child_place(c.marker);
    EXPECT_TRUE(lines[1].starts_with("at ")) << lines[1];
    // Only the end of the line is compared, since the folder in front of the file name depends on
    // where the source was built.
    EXPECT_TRUE(lines[1].ends_with(place + " (thread " + c.thread + ")")) << lines[1] << " want " << place;
    // The backtrace names the failing function and leaves the handler out.
    EXPECT_NE(report->find("crash_child.cpp"), std::string::npos);
    EXPECT_EQ(report->find("/src/crash/"), std::string::npos) << *report;
    EXPECT_TRUE(lines[2].starts_with("#0 0x")) << lines[2];

    // Taking a report uses it up: the file goes away and a second call answers null.
    EXPECT_FALSE(std::filesystem::exists(report_file()));
    EXPECT_FALSE(take()) << "answered twice";
  }
}

TEST(CrashReport, LaterFailureReplacesTheEarlier) {
  ASSERT_TRUE(run_child("record-twice").finished);
  const auto report = take();
  ASSERT_TRUE(report);
  const auto lines = lines_of(*report);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "second failure");
  // For a recorded failure the second argument of `record_failure` stands where a crash has its
  // source line.
  EXPECT_EQ(lines[1], "at command second (thread main)");
  EXPECT_EQ(report->find("first failure"), std::string::npos);
}

TEST(CrashReport, ConcurrentFailuresNeverMix) {
  ASSERT_TRUE(run_child("record-racing").finished);
  const auto report = take();
  ASSERT_TRUE(report);
  const auto lines = lines_of(*report);
  ASSERT_GE(lines.size(), 2u);
  // Eight threads record 40 failures each, and each thread repeats its own letter 3,000 times.
  // Which of the 320 reports comes last is open, so the test asks only that the survivor is whole
  // and made of a single letter.
  ASSERT_EQ(lines[0].size(), 3000u);
  EXPECT_EQ(lines[0].find_first_not_of(lines[0][0]), std::string::npos) << "two messages mixed";
  EXPECT_TRUE(lines[1].starts_with("at command racing (thread ")) << lines[1];
  // Only the report remains: no temporary files left behind.
  for (const auto& entry : std::filesystem::directory_iterator(shell().folders().app_data)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

TEST(CrashReport, LongReportIsCutAtCharacters) {
  ASSERT_TRUE(run_child("record-long").finished);
  const auto report = take();
  ASSERT_TRUE(report);
  std::string expected;
  // The character takes two bytes, so a cut counted in bytes would give another length or split
  // one in half. Of the 10,000 characters written, 4,000 remain, which is 8,000 bytes. The limit
  // covers the whole report, so the place and the backtrace after the message are cut off too.
  for (int i = 0; i < 4000; ++i) expected += "\xC3\xA8";
  EXPECT_EQ(*report, expected);
  EXPECT_FALSE(std::filesystem::exists(report_file()));
  EXPECT_FALSE(take());
}

// The report keeps addresses until it is taken; an executable replaced in the
// meantime (an update) must not lend its names to the old addresses.
TEST(CrashReport, ReplacedExecutableNamesNothingOfIts) {
  // The process id in the name keeps two test runs on the same machine apart.
  const auto folder =
      std::filesystem::path(::testing::TempDir()) / ("crash-replaced-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto copy = folder / "crash_child";
  std::filesystem::copy_file(crash_child(), copy, std::filesystem::copy_options::overwrite_existing);
  // The child must be gone before its file is overwritten, because Linux refuses to write to an
  // executable that is running.
  ASSERT_TRUE(run_child("segfault", copy.string()).finished);
  // Another build in its place: this test's own executable.
  std::filesystem::copy_file("/proc/self/exe", copy, std::filesystem::copy_options::overwrite_existing);
  // Addresses become names only at this point, after the swap, so the file now at that path is not
  // the one that crashed.
  const auto report = take();
  // Removed before the checks, so a failing one below does not leave the folder behind.
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(report);
  const auto lines = lines_of(*report);
  ASSERT_GE(lines.size(), 3u) << *report;
  EXPECT_EQ(lines[0], "fatal signal SIGSEGV (invalid memory access)");
  EXPECT_EQ(report->find("crash_child.cpp"), std::string::npos) << *report;
  // The frame falls back to a question mark with the executable's path and the offset inside it,
  // which can still be resolved by hand against the right build.
  EXPECT_NE(report->find(" ? (" + copy.string() + "+0x"), std::string::npos) << *report;
}

TEST(CrashReport, NothingOrUnreadableAnswersNull) {
  EXPECT_FALSE(take());
  { std::ofstream(report_file(), std::ios::binary) << "bad \xFF byte\nat x:1 (thread ?)\n"; }
  // The byte FF makes the text invalid as UTF-8, and an answer in JSON could not carry it, so the
  // command answers null.
  EXPECT_FALSE(take());
  EXPECT_TRUE(std::filesystem::exists(report_file())) << "a report that is not UTF-8 stays";
  // The unreadable report is not used up by taking it, so the test has to clear it away itself.
  std::filesystem::remove(report_file());
}

}  // namespace
}  // namespace quilo
