// Previews with real child processes: a tiny npm project with a real npm, and
// stand-ins for the other package managers and the theme tool.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "main/exit_stops.hpp"
#include "preview/local_url.hpp"
#include "preview/registry.hpp"
#include "preview/steps.hpp"
#include "support/call_recorder.hpp"
#include "support/eventually.hpp"
#include "support/test_shell.hpp"

namespace quilo {
namespace {

namespace fs = std::filesystem;
using testing::invoke;
using testing::Settled;
using namespace std::chrono_literals;

// Built from the source folder set at compile time, so the tests do not depend on the working
// directory.
const fs::path fixtures = fs::path(QUILO_SOURCE_DIR) / "tests" / "fixtures" / "preview";

// A file that does not exist reads as an empty string, which wait_pid relies on while the child
// has yet to write it.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// One channel message as the event object it carries.
Json event_of(const Json& message) {
  // The message is a JSON string that itself holds JSON text, hence the second parse. Anything but
  // an object is recorded as a failure and replaced by an empty object.
  Json event = Json::parse(message.get<std::string>());
  if (!event.is_object()) ADD_FAILURE() << "not an event: " << message.dump();
  return event.is_object() ? event : Json::object();
}

// Signal 0 delivers nothing and only tests for existence, and the negative number addresses the
// whole process group. ESRCH means that no member is left; any other error counts as still there.
bool group_gone(pid_t pgid) { return ::kill(-pgid, 0) != 0 && errno == ESRCH; }

using testing::eventually;

TEST(LocalUrl, FindsTheFirstLocalAddress) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"  Local:   \x1b[36mhttp://localhost:\x1b[1m5173\x1b[22m/\x1b[39m", "http://localhost:5173/"},
      {"see http://127.0.0.1:4000/ or http://localhost:3000/", "http://localhost:3000/"},
      {"at http://[::1]:8080/x", "http://[::1]:8080/x"},
      {"(http://localhost:3000)", "http://localhost:3000"},
      {"'http://localhost:3000/' \"x\"", "http://localhost:3000/"},
      {"ready on http://localhost:3000/.,.", "http://localhost:3000/"},
      {"https://localhost:3000/", std::nullopt},
      {"http://0.0.0.0:3000/", std::nullopt},
      {"http://localhost:3000/\xe3\x80\x80tail", "http://localhost:3000/"},
      {"", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(preview::local_url(line), expected) << line;
}

TEST(PackageManager, LockFilesDecideInOrder) {
  testing::TempDir dir;
  auto touch = [&](const char* name) { std::ofstream(dir.path() / name) << ""; };
  // The files pile up in one folder, so each step shows that the new lock file outranks those
  // already there: pnpm before yarn, yarn before bun, and npm when there is none.
  EXPECT_EQ(preview::package_manager(dir.path()), "npm");
  touch("bun.lock");
  EXPECT_EQ(preview::package_manager(dir.path()), "bun");
  touch("yarn.lock");
  EXPECT_EQ(preview::package_manager(dir.path()), "yarn");
  touch("pnpm-lock.yaml");
  EXPECT_EQ(preview::package_manager(dir.path()), "pnpm");
}

class Preview : public ::testing::Test {
 protected:
  void SetUp() override {
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    saved_home_ = getenv("HOME") ? getenv("HOME") : "";
    saved_path_ = getenv("PATH") ? getenv("PATH") : "";
    setenv("HOME", shell_.folders().home.c_str(), 1);
    setenv("PATH", ((fixtures / "bin").string() + ":" + saved_path_).c_str(), 1);
    // npm must not reach for the network from a test.
    setenv("npm_config_offline", "true", 1);
    setenv("npm_config_audit", "false", 1);
    setenv("npm_config_fund", "false", 1);
    setenv("npm_config_update_notifier", "false", 1);
    calls_ = shell_.root() / "calls.txt";
    pid_file_ = shell_.root() / "pid.txt";
    // Children inherit these two paths. Tests read the command lines back from the first file and
    // a process id from the second.
    setenv("CALLS_FILE", calls_.c_str(), 1);
    setenv("PID_FILE", pid_file_.c_str(), 1);
    // Single tests set these and TearDown does not clear them, so a value from an earlier test
    // must go here.
    unsetenv("INSTALL_EXIT");
    unsetenv("INSTALL_SLEEP");
    project_ = shell_.folders().home / "Quilo" / "Rossi" / "Sito";
    fs::create_directories(project_ / ".quilo");
  }
  void TearDown() override {
    preview::stop_all();
    // Runs leave the registry some time after the stop request. Waiting for it to empty keeps a
    // run of this test from reaching into the next one; the lock is needed because runs end on
    // their own.
    eventually([&] {
      std::lock_guard lock(preview::running().mutex);
      return preview::running().runs.empty();
    });
    setenv("HOME", saved_home_.c_str(), 1);
    setenv("PATH", saved_path_.c_str(), 1);
  }

  // An answer of "null" means the preview started; a refusal is compared with expected_error. The
  // sink returned is that of channel 1, the number named in the events argument, and it goes on
  // collecting after this call returns.
  std::shared_ptr<testing::CollectingSink> start(const std::string& kind, Json store = nullptr,
                                                 std::string expected_error = "") {
    auto channels = std::make_shared<testing::TestChannels>();
    auto answer = invoke(
        shell_, "preview_start",
        Json{{"path", project_.string()}, {"kind", kind}, {"store", store}, {"events", "__CHANNEL__:1"}}, {},
        channels);
    EXPECT_TRUE(answer);
    if (expected_error.empty()) {
      EXPECT_EQ(answer->text, "null");
    } else {
      EXPECT_EQ(answer->text, expected_error);
    }
    return channels->sink(1);
  }
  static std::vector<Json> events_of(const std::shared_ptr<testing::CollectingSink>& sink) {
    std::vector<Json> events;
    // Converts what has arrived so far; a later call may return more events.
    for (const auto& message : sink->messages()) events.push_back(event_of(message));
    return events;
  }
  static bool has(const std::vector<Json>& events, const Json& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
  }
  // The install step's error reader is not waited for: its lines may still
  // arrive after the exit event, so look for the exit anywhere.
  static bool exited(const std::vector<Json>& messages) {
    return std::any_of(messages.begin(), messages.end(),
                       [](const Json& m) { return event_of(m)["type"] == "exit"; });
  }
  Json wait_exit(const std::shared_ptr<testing::CollectingSink>& sink) {
    // This is EXPECT and not ASSERT because ASSERT macros work only in functions that return void.
    // If no exit event arrives within 60 seconds, the failure is recorded and an empty object
    // returned.
    EXPECT_TRUE(sink->wait_for(exited, 60s));
    for (const auto& event : events_of(sink)) {
      if (event["type"] == "exit") return event;
    }
    return Json::object();
  }
  void stop() { EXPECT_EQ(invoke(shell_, "preview_stop", Json{{"path", project_.string()}})->text, "null"); }
  // The file appears only once a child has written it, so poll until it has content. Tests use the
  // number as a process group id in group_gone.
  pid_t wait_pid() {
    EXPECT_TRUE(eventually([&] { return !read_file(pid_file_).empty(); }));
    return static_cast<pid_t>(std::stol(read_file(pid_file_)));
  }

  testing::TestShell shell_;
  fs::path project_, calls_, pid_file_;
  std::string saved_home_, saved_path_;
};

TEST_F(Preview, RefusalsComeBeforeTheRegistry) {
  start("node", nullptr, "il progetto non ha ancora un package.json: fai partire prima il build");
  start("rails", nullptr, "anteprima non prevista: rails");
  // Refused in turn: no store, a foreign domain, upper case, a scheme, a port and a path.
  for (const Json& store :
       {Json(nullptr), Json("shop.example.com"), Json("SHOP.MYSHOPIFY.COM"), Json("https://a.myshopify.com"),
        Json("a.myshopify.com:443"), Json("a.myshopify.com/x")}) {
    start("shopify", store, "serve il dominio .myshopify.com del negozio");
  }
  auto answer = invoke(shell_, "preview_start",
                       Json{{"path", "/tmp/x"}, {"kind", "node"}, {"events", "__CHANNEL__:1"}});
  EXPECT_EQ(answer->text, "progetto non valido: /tmp/x");
  // Stopping a path that has no preview is not an error.
  EXPECT_EQ(invoke(shell_, "preview_stop", Json{{"path", "/nowhere"}})->text, "null");
}

TEST_F(Preview, NpmProjectInstallsThenServesAndReportsItsAddress) {
  fs::copy(fixtures / "node-project", project_, fs::copy_options::recursive);
  auto sink = start("node");
  // The url event, and after it the line that held the address (the other
  // stream's reader may slip lines in between), escapes kept.
  const auto address_line = [](const Json& e) {
    // The type is checked first, since only line events are sure to have a text. Unlike the url
    // event, the line keeps its colour codes, so the search includes them.
    return e["type"] == "line" &&
           e["text"].get<std::string>().find("\x1b[36mhttp://localhost:") != std::string::npos;
  };
  ASSERT_TRUE(sink->wait_for(
      [&](const std::vector<Json>& messages) {
        // The predicate walks the messages from the start on each call, so the flag begins at
        // false and the order of the two events is checked afresh.
        bool url_seen = false;
        for (const auto& message : messages) {
          const Json event = event_of(message);
          if (event["type"] == "url") url_seen = true;
          if (url_seen && address_line(event)) return true;
        }
        return false;
      },
      60s));
  auto events = events_of(sink);
  EXPECT_EQ(events.front(), (Json{{"step", "install"}, {"type", "step"}}));
  EXPECT_TRUE(has(events, Json{{"step", "dev"}, {"type", "step"}}));
  const auto url =
      std::find_if(events.begin(), events.end(), [](const Json& e) { return e["type"] == "url"; });
  ASSERT_NE(url, events.end());
  // The line is searched for from one past the url event, so that position has to exist.
  ASSERT_NE(url + 1, events.end());
  EXPECT_TRUE((*url)["url"].get<std::string>().starts_with("http://localhost:"));
  EXPECT_TRUE(std::any_of(url + 1, events.end(), address_line));
  ASSERT_TRUE(sink->wait_for([](const std::vector<Json>& messages) {
    for (const auto& m : messages) {
      // The raw message can be searched without parsing, because this text has no characters that
      // JSON would escape.
      if (m.get<std::string>().find("FORCE_COLOR=0 NO_COLOR=1") != std::string::npos) return true;
    }
    return false;
  }));

  // Taken before the stop, because the number is needed afterwards to check that the group has
  // gone.
  const pid_t server = wait_pid();
  start("node", nullptr, "l'anteprima è già avviata");
  stop();
  const Json exit = wait_exit(sink);
  EXPECT_EQ(exit["stopped"], true);
  EXPECT_EQ(exit["type"], "exit");
  // The exit event may come before the last process of the group has vanished, so this is polled.
  EXPECT_TRUE(eventually([&] { return group_gone(server); }));
  // Once the exit event arrived, the path can start again; with node_modules
  // in place there is no install step.
  fs::create_directories(project_ / "node_modules");
  auto again = start("node");
  ASSERT_TRUE(again->wait_for([](const std::vector<Json>& m) { return !m.empty(); }));
  EXPECT_EQ(events_of(again).front(), (Json{{"step", "dev"}, {"type", "step"}}));
}

TEST_F(Preview, StandInManagersAreFoundInTheChildsPath) {
  // An empty object will do: without a package.json the start would be refused. The lock file
  // selects yarn.
  std::ofstream(project_ / "package.json") << "{}";
  std::ofstream(project_ / "yarn.lock") << "";
  auto sink = start("node");
  // Wait for the pid before reading the calls file, which is read once and must by then hold both
  // commands.
  const pid_t server = wait_pid();
  // Debian names yarn "yarnpkg"; the stand-in exists only under that name.
  EXPECT_EQ(read_file(calls_), "yarnpkg install\nyarnpkg run dev\n");
  ASSERT_TRUE(sink->wait_for([](const std::vector<Json>& messages) {
    for (const auto& m : messages) {
      if (event_of(m)["type"] == "url") return true;
    }
    return false;
  }));
  auto events = events_of(sink);
  EXPECT_TRUE(has(events, Json{{"type", "url"}, {"url", "http://localhost:3000/"}}));
  // The copy in events may have been taken before the warning arrived; in that case keep waiting
  // on the sink.
  EXPECT_TRUE(has(events, Json{{"text", "install warning"}, {"type", "line"}}) ||
              sink->wait_for([](const std::vector<Json>& m) {
                for (const auto& x : m) {
                  if (x.get<std::string>().find("install warning") != std::string::npos) return true;
                }
                return false;
              }));
  // Takes the application's exit path instead of preview_stop. The run must still send its exit
  // event, with stopped set to true.
  app::run_exit_stops();  // the final exit
  const Json exit = wait_exit(sink);
  EXPECT_EQ(exit["stopped"], true);
  EXPECT_TRUE(eventually([&] { return group_gone(server); })) << "the dev server's child outlived the stop";
}

TEST_F(Preview, ThemeToolRunsWithoutInstall) {
  // The project folder has no package.json here, which this kind does not need. The store name
  // must reach the tool's command line unchanged.
  auto sink = start("shopify", "quilo-test.myshopify.com");
  wait_pid();
  EXPECT_EQ(read_file(calls_), "shopify theme dev --store quilo-test.myshopify.com\n");
  EXPECT_EQ(events_of(sink).front(), (Json{{"step", "dev"}, {"type", "step"}}));
  stop();
  wait_exit(sink);
}

TEST_F(Preview, FailedInstallReportsCodeOne) {
  std::ofstream(project_ / "package.json") << "{}";
  std::ofstream(project_ / "pnpm-lock.yaml") << "";
  setenv("INSTALL_EXIT", "7", 1);
  auto sink = start("node");
  EXPECT_EQ(wait_exit(sink), (Json{{"code", 1}, {"step", "install"}, {"stopped", false}, {"type", "exit"}}));
  EXPECT_EQ(read_file(calls_), "pnpm install\n");
}

TEST_F(Preview, StopDuringInstallEndsTheRun) {
  std::ofstream(project_ / "package.json") << "{}";
  std::ofstream(project_ / "bun.lock") << "";
  setenv("INSTALL_SLEEP", "30", 1);
  auto sink = start("node");
  // Something has to follow the first event before the stop, so that the run is interrupted in the
  // middle of its install and not before it. The sleep keeps the install going meanwhile. A
  // stopped install has no exit code, hence the null.
  ASSERT_TRUE(sink->wait_for([](const std::vector<Json>& m) { return m.size() >= 2; }));
  stop();
  EXPECT_EQ(wait_exit(sink),
            (Json{{"code", nullptr}, {"step", "install"}, {"stopped", true}, {"type", "exit"}}));
  EXPECT_EQ(read_file(calls_), "bun install\n");
}

TEST_F(Preview, MissingServerProgramEndsWithCode127) {
  std::ofstream(project_ / "package.json") << "{}";
  std::ofstream(project_ / "bun.lock") << "";
  // With node_modules present the install step is skipped, so the missing program is first met
  // when the server starts.
  fs::create_directories(project_ / "node_modules");
  // No manager can be found in this PATH. 127 is the code shells use for a command that was not
  // found.
  setenv("PATH", "/nonexistent", 1);
  auto sink = start("node");
  const Json exit = wait_exit(sink);
  EXPECT_EQ(exit, (Json{{"code", 127}, {"type", "exit"}}));
  auto events = events_of(sink);
  ASSERT_GE(events.size(), 3u);
  // The size check above keeps this index in range. The event just before the exit must be a line
  // of output, so the page has some text to show and not only a code.
  EXPECT_EQ(events[events.size() - 2]["type"], "line");
}

}  // namespace
}  // namespace quilo
