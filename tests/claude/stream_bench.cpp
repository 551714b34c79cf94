// Prints the streamed run's figures: lines per second from a stand-in tool
// printing 100,000 lines to the channel, and the time from `claude_run` to
// the first line. Run it by hand: build-*/tests/claude/claude_stream_bench
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "claude/fake_claude.hpp"
#include "support/call_recorder.hpp"
#include "support/test_shell.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Counts messages and notes when the first and the exit line arrive.
class TimingSink : public quilo::shell::ChannelSink {
 public:
  // Main sits in `wait` while messages may come in on another thread, so the lock covers the count
  // and both time points.
  void deliver(std::string json_text) override {
    std::lock_guard lock(mutex_);
    // The test sees the count before the increment, so only the first message sets `first_`. The
    // exit line is counted too: 100,000 printed lines give a count of at least 100,001.
    if (count_++ == 0) first_ = Clock::now();
    if (json_text.find("app.exit") != std::string::npos) {
      done_ = Clock::now();
      ended_.notify_all();
    }
  }
  bool wait(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    // `done_` is the flag the wait looks at, so an exit line that came before this call is not
    // missed and a spurious wake-up does not end the wait. The result is false when the limit
    // passes first.
    return ended_.wait_for(lock, limit, [&] { return done_ != Clock::time_point{}; });
  }
  std::mutex mutex_;
  std::condition_variable ended_;
  std::size_t count_ = 0;
  Clock::time_point first_{}, done_{};
};

class TimingChannels : public quilo::shell::ChannelSource {
 public:
  // The channel number is ignored: every lookup gives the same sink, which is how main can read
  // what the run wrote.
  std::shared_ptr<quilo::shell::ChannelSink> channel(std::uint32_t) override { return sink; }
  std::shared_ptr<TimingSink> sink = std::make_shared<TimingSink>();
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main() {
  ::setenv("SHELL", "/bin/false", 1);
  quilo::testing::TestShell shell;
  quilo::testing::ScopedEnv home("HOME", shell.folders().home.string());
  auto project = shell.folders().home / "Quilo" / "Acme" / "Sito";
  std::filesystem::create_directories(project);
  quilo::testing::FakeClaude fake;
  quilo::Json request = {{"prompt", "bench"}, {"cwd", project.string()}};

  // The one-line round shows mostly the cost of starting, the long one the throughput. Each round
  // makes its own channels, so counts and times start from zero.
  for (const char* lines : {"1", "100000"}) {
    fake.set("FAKE_CLAUDE_LINES", lines);
    auto channels = std::make_shared<TimingChannels>();
    auto started = Clock::now();
    auto reply = std::make_shared<quilo::testing::RecordingReply>();
    quilo::shell::CommandCall call{
        "claude_run", quilo::Json{{"request", request}, {"onEvent", "__CHANNEL__:1"}}, {}, reply, channels,
        "main"};
    quilo::app::Dispatcher(shell).dispatch(std::move(call));
    auto answer = reply->wait();
    auto answered = Clock::now();
    // The answer is checked first, so a refused run fails at once instead of waiting two minutes
    // for an exit line that will not come.
    if (!answer || answer->kind != quilo::testing::Settled::Kind::json ||
        !channels->sink->wait(std::chrono::seconds(120))) {
      std::fprintf(stderr, "run failed: %s\n", answer ? answer->text.c_str() : "no answer");
      return 1;
    }
    auto& sink = *channels->sink;
    std::printf("lines=%s  answer after %.1f ms  first line after %.1f ms  all %zu messages after %.1f ms",
                lines, ms(answered - started), ms(sink.first_ - started), sink.count_,
                ms(sink.done_ - started));
    // Measured from the first message to the exit line, which leaves the tool's start-up out of
    // the rate: 100,001 messages in half a second print as 200002 lines/s.
    double seconds = std::chrono::duration<double>(sink.done_ - sink.first_).count();
    // The one-line round has too few messages for a rate to mean anything, and the second test
    // keeps the division away from zero.
    if (sink.count_ > 1000 && seconds > 0)
      std::printf("  %.0f lines/s", static_cast<double>(sink.count_) / seconds);
    std::printf("\n");
  }
  return 0;
}
