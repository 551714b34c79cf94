#include <optional>
#include <system_error>
#include <thread>

#include "common/text.hpp"
#include "claude/registry.hpp"
#include "claude/runs.hpp"
#include "claude/tool.hpp"
#include "common/failure.hpp"
#include "common/thread.hpp"
#include "process/child.hpp"
#include "process/group.hpp"
#include "process/lines.hpp"

namespace quilo::claude {

namespace {

constexpr std::chrono::seconds kPromptWriteLimit{30};

// The run's channel while the run is being started. The readers start before
// the prompt is written (a tool that answers before it has read a large
// prompt must not fill its pipes and stall both sides), but nothing may reach
// the channel unless the start succeeds: until then lines wait here.
class StartGate {
 public:
  explicit StartGate(shell::TextChannel channel) : channel_(std::move(channel)) {}

  void send(std::string line) {
    std::lock_guard lock(mutex_);
    if (state_ == State::open) {
      channel_.send(line);
    } else if (state_ == State::pending) {
      held_.push_back(std::move(line));
    }
  }

  // The output reader's last step: the tool has ended (not yet reaped).
  void finished(std::optional<int> code, process::Child& child) {
    std::unique_lock lock(mutex_);
    ended_code_ = code;
    ended_ = true;
    if (state_ == State::open) {
      streamed_runs().finish(id_, *entry_);
      (void)child.wait();
      channel_.send(app_line("app.exit", Json{{"code", code ? Json(*code) : Json(nullptr)}}));
    }
  }

  // The start succeeded: register and release what was held. When the tool
  // already ended, its exit line follows at once and nothing is registered.
  void open(std::uint32_t id, std::shared_ptr<RunEntry> entry, process::Child& child) {
    std::lock_guard lock(mutex_);
    id_ = id;
    entry_ = std::move(entry);
    state_ = State::open;
    streamed_runs().insert(id_, entry_);
    for (auto& line : held_) channel_.send(line);
    held_.clear();
    if (ended_) {
      streamed_runs().finish(id_, *entry_);
      (void)child.wait();
      channel_.send(app_line("app.exit", Json{{"code", ended_code_ ? Json(*ended_code_) : Json(nullptr)}}));
    }
  }

  void abandon() {
    std::lock_guard lock(mutex_);
    state_ = State::abandoned;
    held_.clear();
  }

 private:
  enum class State { pending, open, abandoned };
  std::mutex mutex_;
  shell::TextChannel channel_;
  State state_ = State::pending;
  std::vector<std::string> held_;
  std::uint32_t id_ = 0;
  std::shared_ptr<RunEntry> entry_;
  bool ended_ = false;
  std::optional<int> ended_code_;
};

// Forwards lines until the end, a read error or the first line that is not UTF-8.
void forward_lines(const process::Fd& fd, const std::function<void(std::string_view)>& send) {
  process::read_lines(fd, [&](std::string_view line) {
    if (!is_utf8(line)) return false;
    if (!is_blank(line)) send(line);
    return true;
  });
}

}  // namespace

std::string app_line(std::string_view kind, const Json& value) {
  Json line = Json::object();
  line["type"] = kind;
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) line[key] = member;
  }
  return line.dump();
}

Result<std::uint32_t> spawn_run(const std::vector<std::string>& args, const std::filesystem::path& folder,
                                const std::string& prompt, const EnvPairs& env, shell::TextChannel channel) {
  auto started = start_tool(args, folder, env);
  if (!started) return fail(started.error());

  auto child = std::make_shared<process::Child>(std::move(*started));
  auto gate = std::make_shared<StartGate>(std::move(channel));
  process::Fd in = child->take_stdin();
  auto out = std::make_shared<process::Fd>(child->take_stdout());
  auto err = std::make_shared<process::Fd>(child->take_stderr());

  auto readers = start_thread("quilo-run-err", [gate, err] {
    forward_lines(*err, [&](std::string_view line) {
      gate->send(app_line("app.stderr", Json{{"text", std::string(line)}}));
    });
    err->reset();
  });
  if (readers) {
    readers = start_thread("quilo-run-out", [gate, out, child] {
      forward_lines(*out, [&](std::string_view line) { gate->send(std::string(line)); });
      out->reset();
      // The status without reaping: the registry entry must leave before the
      // pid can be reused. A failed wait counts as no code.
      std::optional<int> code;
      if (auto status = child->wait_ended()) code = status->code();
      gate->finished(code, *child);
    });
  }
  if (!readers) {
    // No reader could be started: the run cannot stream, so it must not run.
    gate->abandon();
    (void)process::terminate_group(child->pid());
    return fail(readers.error());
  }

  // A tool that never reads its input must not hold the caller for good.
  auto written = process::write_all_until(in, prompt, std::chrono::steady_clock::now() + kPromptWriteLimit);
  in.reset();
  if (!written && written.error() == process::write_timed_out) written = fail(std::string(kPromptNotRead));
  if (!written) {
    gate->abandon();
    (void)process::terminate_group(child->pid());
    return fail(written.error());
  }
  auto id = next_run_id();
  gate->open(id, std::make_shared<RunEntry>(child->pid()), *child);
  return id;
}

Result<void> stop_run(std::uint32_t id) {
  auto entry = streamed_runs().find(id);
  if (!entry) return fail("la sessione è già finita");
  return stop_entry(*entry);
}

Result<void> kill_tree(std::uint32_t pgid) {
  auto status = process::terminate_group(static_cast<pid_t>(pgid));
  if (!status) return fail(status.error());
  if (!status->success()) return fail("non riusciamo a fermarla (" + status->describe() + ")");
  return {};
}

void stop_all() {
  for (const auto& entry : streamed_runs().all()) (void)stop_entry(*entry);
  stop_prints();
}

}  // namespace quilo::claude
