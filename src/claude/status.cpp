/*
 * Builds the status answer by finding the tool and asking it two questions, one after the other.
 * Each answer arrives as optional text, and the two readers turn missing or malformed text into
 * null or false.
 */
#include "claude/status.hpp"

#include "common/text.hpp"
#include "claude/tool.hpp"
#include "process/bounded.hpp"

namespace quilo::claude {

namespace {

// The limit applies to each question separately, so a tool that hangs on both can hold the caller
// for about 30 seconds.
std::optional<std::string> ask(const std::filesystem::path& program, std::vector<std::string> args) {
  auto command = claude_command(program);
  command.args = std::move(args);
  return process::output_within(std::move(command), std::chrono::seconds(15));
}

}  // namespace

Json version_of(const std::optional<std::string>& output) {
  // "1.2.3\r\nmore" gives "1.2.3"; without a newline, find returns npos and substr keeps the whole
  // text.
  if (!output || output->empty()) return nullptr;
  std::string_view first = *output;
  first = first.substr(0, first.find('\n'));
  if (first.ends_with('\r')) first.remove_suffix(1);
  auto trimmed = trim_white(first);
  if (trimmed.empty()) return nullptr;
  return std::string(trimmed);
}

bool logged_in_of(const std::optional<std::string>& output) {
  if (!output) return false;
  // With exceptions off, bad JSON yields a discarded value, which fails the object test below.
  Json parsed = Json::parse(*output, nullptr, false);
  if (!parsed.is_object()) return false;
  auto member = parsed.find("loggedIn");
  return member != parsed.end() && member->is_boolean() && member->get<bool>();
}

Json status() {
  auto program = locate();
  if (!program) return Json{{"installed", false}};
  auto version = version_of(ask(*program, {"--version"}));
  bool logged_in = logged_in_of(ask(*program, {"auth", "status", "--json"}));
  return Json{{"installed", true}, {"loggedIn", logged_in}, {"version", version}};
}

}  // namespace quilo::claude
