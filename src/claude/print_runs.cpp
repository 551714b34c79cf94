#include <algorithm>
#include <thread>

#include "common/text.hpp"
#include "claude/registry.hpp"
#include "claude/runs.hpp"
#include "claude/tool.hpp"
#include "process/drain.hpp"

namespace quilo::claude {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(100);

// The last line of standard error: line feeds separate lines, a carriage
// return before one belongs to it, a final line feed opens no further line.
std::string last_line(std::string_view text) {
  if (text.ends_with('\n')) {
    text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
  }
  auto newline = text.rfind('\n');
  return std::string(newline == std::string_view::npos ? text : text.substr(newline + 1));
}

// Takes the run out of the registry (so no stop can reach a reused pid), then
// reaps the child.
void finish(std::uint32_t id, RunEntry& entry, process::Child& child) {
  print_runs().finish(id, entry);
  (void)child.wait();
}

}  // namespace

Result<std::string> run_print(const std::vector<std::string>& args, const std::filesystem::path& folder,
                              const std::string& input, const EnvPairs& env,
                              std::chrono::milliseconds limit) {
  auto child = start_tool(args, folder, env);
  if (!child) return fail(child.error());
  auto started = process::Clock::now();

  auto id = next_run_id();
  auto entry = std::make_shared<RunEntry>(child->pid());
  print_runs().insert(id, entry);

  // Both outputs drain from the start, so a tool that answers before it has
  // read all of a large input never stalls against our write.
  auto out = process::Drain::start(child->take_stdout());
  auto err = out ? process::Drain::start(child->take_stderr()) : Result<process::Drain>(fail(out.error()));
  process::Fd in = child->take_stdin();
  if (!out || !err) {
    child->kill_group();
    finish(id, *entry, *child);
    return fail(out ? err.error() : out.error());
  }
  auto written = process::write_all_until(in, input, started + limit);
  in.reset();
  if (!written && written.error() == process::write_timed_out) written = fail(std::string(kPromptNotRead));
  if (!written) {
    // A tool that could not be given its input is stopped rather than left
    // running unwatched.
    child->kill_group();
    finish(id, *entry, *child);
    return fail(written.error());
  }

  for (;;) {
    auto status = child->ended();
    if (!status) {
      child->kill_group();
      finish(id, *entry, *child);
      return fail(status.error());
    }
    if (*status) {
      finish(id, *entry, *child);
      // The tool has ended; its pipes end with it unless a descendant holds
      // them, which may delay the answer until the limit but not past it.
      auto deadline = std::max(started + limit, process::Clock::now());
      auto output = out->wait_until(deadline);
      auto error = err->wait_until(deadline);
      if ((*status)->success()) return utf8_lossy(output.drained.bytes);
      std::string line = last_line(utf8_lossy(error.drained.bytes));
      if (error.drained.bytes.empty()) return fail("Claude Code non ha risposto");
      return fail(line);
    }
    if (process::Clock::now() - started >= limit) {
      child->kill_group();
      finish(id, *entry, *child);
      return fail("Claude Code non ha risposto in tempo");
    }
    std::this_thread::sleep_for(kPoll);
  }
}

void stop_prints() {
  for (const auto& entry : print_runs().all()) (void)stop_entry(*entry);
}

}  // namespace quilo::claude
