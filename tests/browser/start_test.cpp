// browser::start with stand-in browsers: small scripts that publish the port
// of a local DevTools stand-in (or never do), so the wait for the port file,
// the page attach and the clean-up on failure can be seen step by step.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/fake_devtools.hpp"
#include "browser/start.hpp"
#include "support/temp_dir.hpp"

namespace quilo::browser {
namespace {

namespace fs = std::filesystem;

// Reads the whole file unchanged. A file that can't be opened gives an empty string, not an error.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stand-in browser: notes its pid, then (when `port` is given) publishes it
// in the profile's port file and stays up; otherwise it exits at once.
fs::path fake_browser(const fs::path& folder, std::optional<std::uint16_t> port) {
  // The script finds the profile folder by stripping the --user-data-dir= prefix from its
  // arguments. It writes its pid before the port, so whoever has seen the port can rely on the pid
  // file being there.
  const auto script = folder / "browser";
  std::ofstream out(script);
  out << "#!/bin/sh\n"
         "for a; do case \"$a\" in --user-data-dir=*) dir=\"${a#--user-data-dir=}\";; esac; done\n"
         "echo $$ > '"
      << (folder / "pid").string() << "'\n";
  if (port) {
    // The port file has the port on its first line and the socket path on its second. `exec` turns
    // the shell into sleep under the same pid, so stopping the noted pid leaves no child behind.
    out << "printf '" << *port << "\\n/devtools/browser/fake\\n' > \"$dir/DevToolsActivePort\"\n"
        << "exec sleep 60\n";
  } else {
    out << "exit 0\n";
  }
  // The script must be flushed and closed before it is started: Linux refuses to execute a file
  // that is still open for writing.
  out.close();
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

// Keeps the order of the requests, so a comparison checks the sequence of the calls as well as
// their names.
std::vector<std::string> methods(const std::vector<std::string>& requests) {
  std::vector<std::string> out;
  for (const auto& request : requests) out.push_back(Json::parse(request)["method"].get<std::string>());
  return out;
}

TEST(Start, ABrowserThatEndsBeforeItsPortIsReported) {
  testing::TempDir root;
  const auto profile = root.path() / "profile";
  fs::create_directories(profile);
  // A port file left by an earlier run is never used.
  std::ofstream(profile / "DevToolsActivePort") << "9\n/devtools/browser/stale\n";
  const auto started = start(fake_browser(root.path(), std::nullopt), profile, nullptr);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), browser_still_open_text);
  EXPECT_FALSE(fs::exists(profile / "DevToolsActivePort"));

  // Here the program itself is missing, so the error carries the system's reason and not the text
  // for a browser that ended early.
  const auto missing = start(root.path() / "absent", profile, nullptr);
  EXPECT_EQ(missing.error(), "Couldn't start the browser: No such file or directory");
}

// One scripted conversation. `targets` and `created` are placed after "result":, while
// `attach_answer` is a whole member, so that it can be either a result or an error.
struct AttachCase {
  const char* what;
  const char* targets;        // result of Target.getTargets
  const char* created;        // result of Target.createTarget
  const char* attach_answer;  // the answer body of Target.attachToTarget
  // Makes Page.bringToFront answer with an error, which start is expected to ignore: that case
  // still ends with a running session.
  bool front_fails;
  std::vector<std::string> expected_methods;
  std::string attached_to;           // targetId the attach names
  std::optional<std::string> error;  // the start's error, if it fails
};

TEST(Start, AttachesThePageOrMakesOne) {
  const std::vector<std::string> with_create = {"Target.getTargets", "Target.createTarget",
                                                "Target.attachToTarget", "Page.enable", "Page.bringToFront"};
  const std::vector<std::string> without_create = {"Target.getTargets", "Target.attachToTarget",
                                                   "Page.enable", "Page.bringToFront"};
  // Only the first entry of type "page" is considered: when its id is the number 5, a new page is
  // made although P2 follows. A missing list is treated like an empty one. A created page without
  // an id leads to an attach with an empty targetId, and the browser's refusal becomes start's
  // error.
  const AttachCase cases[] = {
      {"first page", R"({"targetInfos":[{"type":"iframe","targetId":"F"},{"type":"page","targetId":"P1"}]})",
       "", R"("result":{"sessionId":"S1"})", false, without_create, "P1", std::nullopt},
      {"no page", R"({"targetInfos":[{"type":"service_worker","targetId":"W"}]})", R"({"targetId":"NEW"})",
       R"("result":{"sessionId":"S1"})", false, with_create, "NEW", std::nullopt},
      {"no list", R"({})", R"({"targetId":"NEW"})", R"("result":{"sessionId":"S1"})", false, with_create,
       "NEW", std::nullopt},
      {"first page without a text id",
       R"({"targetInfos":[{"type":"page","targetId":5},{"type":"page","targetId":"P2"}]})",
       R"({"targetId":"NEW"})", R"("result":{"sessionId":"S1"})", false, with_create, "NEW", std::nullopt},
      {"front refused", R"({"targetInfos":[{"type":"page","targetId":"P1"}]})", "",
       R"("result":{"sessionId":"S1"})", true, without_create, "P1", std::nullopt},
      {"created without an id, attach refused",
       R"({"targetInfos":[]})",
       R"({})",
       R"("error":{"code":-32602,"message":"No target with given id found"})",
       false,
       {"Target.getTargets", "Target.createTarget", "Target.attachToTarget"},
       "",
       std::string("No target with given id found")},
  };
  for (const auto& c : cases) {
    testing::TempDir root;
    // The folder is not created here. The script only redirects into it, so the port can be
    // published only if start has made the folder first.
    const auto profile = root.path() / "profile";
    testing::FakeDevtools server([&](const Json& request) {
      const auto method = request["method"].get<std::string>();
      const auto id = std::to_string(request["id"].get<std::uint64_t>());
      if (method == "Target.getTargets")
        return std::vector<std::string>{R"({"id":)" + id + R"(,"result":)" + c.targets + "}"};
      if (method == "Target.createTarget")
        return std::vector<std::string>{R"({"id":)" + id + R"(,"result":)" + c.created + "}"};
      if (method == "Target.attachToTarget")
        return std::vector<std::string>{R"({"id":)" + id + "," + c.attach_answer + "}"};
      if (method == "Page.bringToFront" && c.front_fails) {
        return std::vector<std::string>{R"({"id":)" + id + R"(,"error":{"message":"no"}})"};
      }
      return std::vector<std::string>{R"({"id":)" + id + R"(,"result":{}})"};
    });
    auto started = start(fake_browser(root.path(), server.port()), profile, nullptr);
    const auto requests = server.requests();
    EXPECT_EQ(methods(requests), c.expected_methods) << c.what;
    for (const auto& request : requests) {
      const Json parsed = Json::parse(request);
      if (parsed["method"] == "Target.attachToTarget") {
        // The whole params object is compared, so an extra or missing member fails too.
        EXPECT_EQ(parsed["params"], (Json{{"flatten", true}, {"targetId", c.attached_to}})) << c.what;
      }
      if (parsed["method"] == "Page.enable") {
        // S1 is the id from the attach answer; page calls must carry it from then on.
        EXPECT_EQ(parsed["sessionId"], "S1") << c.what;
      }
    }
    // The file is complete by now, since start can reach the server only after the script has
    // published the port, and the pid was written before that.
    const pid_t pid = std::stoi(read_text(root.path() / "pid"));
    if (c.error) {
      ASSERT_FALSE(started) << c.what;
      EXPECT_EQ(started.error(), *c.error);
      // The probe must fail as soon as start returns, so the failed start has to stop the process
      // and also reap it.
      EXPECT_NE(::kill(pid, 0), 0) << c.what << ": the browser was stopped";
    } else {
      ASSERT_TRUE(started) << c.what << ": " << started.error();
      EXPECT_EQ((*started)->page_session(), "S1");
      EXPECT_EQ(::kill(pid, 0), 0) << c.what << ": the browser runs";
      (*started)->kill();
    }
  }
}

}  // namespace
}  // namespace quilo::browser
