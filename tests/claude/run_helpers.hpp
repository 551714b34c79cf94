#pragma once
// Starting runs through the real dispatcher and reading their channel.
#include <filesystem>
#include <string>
#include <vector>

#include "claude/fake_claude.hpp"
#include "support/call_recorder.hpp"
#include "support/test_shell.hpp"

namespace quilo::testing {

// A TestShell whose HOME holds one project folder, HOME/Quilo/Acme/Sito.
class RunnerShell : public TestShell {
 public:
  RunnerShell() : home_("HOME", folders().home.string()) { std::filesystem::create_directories(project()); }
  std::filesystem::path project() const { return folders().home / "Quilo" / "Acme" / "Sito"; }

 private:
  ScopedEnv home_;
};

// The channel's messages as the texts the page receives.
inline std::vector<std::string> lines_of(const CollectingSink& sink) {
  std::vector<std::string> lines;
  for (const auto& message : sink.messages()) lines.push_back(message.get<std::string>());
  return lines;
}

inline bool has_exit(const std::vector<Json>& messages) {
  for (const auto& message : messages) {
    if (message.get<std::string>().find("\"type\":\"app.exit\"") != std::string::npos) return true;
  }
  return false;
}

struct StartedRun {
  std::optional<Settled> answer;
  std::shared_ptr<CollectingSink> sink;
};

inline StartedRun start_run(TestShell& shell, const Json& request) {
  auto channels = std::make_shared<TestChannels>();
  auto answer =
      invoke(shell, "claude_run", Json{{"request", request}, {"onEvent", "__CHANNEL__:7"}}, {}, channels);
  return {answer, channels->sink(7)};
}

// A claude_run command line as the tool gets it: `args` (the request's
// options), then the rules that deny Edit and Write on the tool's and git's
// own files and the settings sources (the project's only in a project folder).
inline std::vector<std::string> guarded(std::vector<std::string> args, bool project) {
  args.insert(args.end(),
              {"--disallowedTools", "Edit(**/.claude/**)", "Edit(**/.mcp.json)", "Edit(**/.git/**)",
               "Edit(~/.claude/**)", "Edit(~/.claude.json)", "Write(**/.claude/**)", "Write(**/.mcp.json)",
               "Write(**/.git/**)", "Write(~/.claude/**)", "Write(~/.claude.json)", "--setting-sources",
               project ? "user,project" : "user"});
  return args;
}

}  // namespace quilo::testing
