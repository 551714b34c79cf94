// Starting the engine: the stand-in engine as a real child process.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "archivio/engine_start.hpp"
#include "archivio/fake_engine.hpp"
#include "support/call_recorder.hpp"

namespace quilo {
namespace {

using namespace std::chrono_literals;
using testing::EngineHome;
using testing::invoke;
using testing::Settled;

TEST(EngineStart, StartsWithTheNineArgumentsAndAFreshToken) {
  EngineHome home;
  auto answer = invoke(home.shell, "archivio_start", Json{{"language", "en"}});
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->text, "null");
  // The engine writes the arguments it received to data/args.json, so this compares what reached
  // the process: "serve" plus four option pairs make nine.
  EXPECT_EQ(home.args(),
            Json({"serve", "--language", "en", "--data", (home.root / "data").string(), "--runtime",
                  home.engine.string(), "--models", (home.root / "models").string()}));
  auto first = archivio::endpoint(*home.state);
  ASSERT_TRUE(first);
  EXPECT_NE(first->port, 0);
  EXPECT_EQ(first->token.size(), 48u);
  EXPECT_EQ(first->token.find_first_not_of("0123456789abcdef"), std::string::npos);

  // Running already: nothing new starts.
  EXPECT_EQ(invoke(home.shell, "archivio_start", Json{{"language", "it"}})->text, "null");
  // The second call asked for "it" and still got "null": a running engine is kept as it is, even
  // when the language differs.
  EXPECT_EQ(home.starts(), 1);

  // Stopping clears the record, so the next start has to launch a second process and draw a new
  // token.
  archivio::stop_engine(*home.state);
  ASSERT_EQ(invoke(home.shell, "archivio_start", Json{{"language", "en"}})->text, "null");
  EXPECT_NE(archivio::endpoint(*home.state)->token, first->token);
  EXPECT_EQ(home.starts(), 2);
}

TEST(EngineStart, LanguageIsEnglishOnlyForExactlyEn) {
  EngineHome home;
  archivio::Installed engine{"0.3.0", home.engine};
  for (const char* language : {"EN", "en-GB", "it", "de", ""}) {
    // Index 2 is the value after "serve" and "--language". The match is exact and case-sensitive,
    // so "EN", "en-GB" and the empty string fall back to "it".
    EXPECT_EQ(archivio::engine_arguments(home.root, engine, language)[2], "it") << language;
  }
  EXPECT_EQ(archivio::engine_arguments(home.root, engine, "en")[2], "en");
}

TEST(EngineStart, OptionalPairsFollowTheArchiveFolder) {
  EngineHome home;
  archivio::Installed engine{"0.3.0", home.engine};
  home.put("local/on");
  home.put("local/ready", "chat.gguf");  // named, but not downloaded
  // local/ready names chat.gguf, but models/chat.gguf does not exist yet, so the chat pair is left
  // out and the nine fixed arguments remain.
  EXPECT_EQ(archivio::engine_arguments(home.root, engine, "it").size(), 9u);

  // Now the named chat model, the audio program with its model, and the sync marker are in place,
  // which should add three pairs.
  home.put("models/chat.gguf");
  home.put("audio/whisper-cli");
  home.put("audio/ready", "whisper.bin");
  home.put("models/whisper.bin");
  home.put("data/sync-on");
  auto args = archivio::engine_arguments(home.root, engine, "it");
  // Skips the nine fixed arguments and keeps the six optional ones. Their order is part of the
  // check: audio, chat model, sync.
  std::vector<std::string> tail(args.begin() + 9, args.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"--audio", (home.root / "audio").string(), "--chat-model",
                                            "chat.gguf", "--sync", (home.root / "data/sync").string()}));
}

TEST(EngineStart, ReadyLinesOtherThanAWholePortAreIgnored) {
  struct Case {
    const char* line;
    std::optional<std::uint16_t> port;
  };
  const Case cases[] = {
      {R"({"event":"ready","port":4100})", 4100},
      {R"({"port":0,"event":"ready","extra":[1]})", 0},
      {R"({"event":"ready","port":65535})", 65535},
      {R"({"event":"ready","port":65536})", std::nullopt},
      {R"({"event":"ready","port":18446744073709551615})", std::nullopt},
      {R"({"event":"ready","port":-1})", std::nullopt},
      {R"({"event":"ready","port":1.5})", std::nullopt},
      {R"({"event":"ready","port":"80"})", std::nullopt},
      {R"({"event":"started","port":80})", std::nullopt},
      {R"(["ready",80])", std::nullopt},
      {"ready 80", std::nullopt},
  };
  // The port must be a whole JSON number from 0 to 65535. A plain cast to 16 bits would turn 65536
  // into 0 and both -1 and 18446744073709551615 into 65535, so the range has to be checked before
  // narrowing. Key order and extra keys do not matter.
  for (const auto& [line, port] : cases) EXPECT_EQ(archivio::ready_port(line), port) << line;
}

TEST(EngineStart, TheFirstValidReadyLineWinsAfterNoise) {
  EngineHome home;
  home.put("data/fake-start", "noise");
  ASSERT_TRUE(archivio::start(home.shell, *home.state, "it"));
  auto endpoint = archivio::endpoint(*home.state);
  ASSERT_TRUE(endpoint);
  EXPECT_NE(endpoint->port, 1);  // the later ready line is ignored
  EXPECT_TRUE(archivio::alive(*home.state));
}

TEST(EngineStart, FailuresReportTheLastLogLineAndLeaveNoRecord) {
  EngineHome home;
  home.put("data/fake-start", "exit");
  // An old line is planted so that the last check can tell an emptied log from one that was
  // appended to.
  home.put("data/engine.log", "left from an earlier start\n");
  auto started = std::chrono::steady_clock::now();
  auto result = archivio::start(home.shell, *home.state, "it");
  ASSERT_FALSE(result);
  // The log line is quoted untrimmed: after the separating space come its own two leading spaces,
  // and two more follow at the end.
  EXPECT_EQ(result.error(), "Il motore dell'Vavezoru non risponde:   fatal: the models folder is empty  ");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);  // at once, not after the limit
  EXPECT_FALSE(home.state->running.has_value());
  EXPECT_EQ(home.read("data/engine.log").find("earlier"), std::string::npos);  // emptied at each start
}

TEST(EngineStart, SilenceAndOversizedPortsEndAtTheLimitWithTheEngineKilled) {
  // Both modes must look the same to the caller: a port that is too big is ignored like any other
  // bad line, so the wait runs on to the limit. With no log line to quote, the error says "nessun
  // dettaglio".
  for (const char* mode : {"silent", "bigport"}) {
    EngineHome home;
    home.put("data/fake-start", mode);
    // Long enough for the fake engine to write its pid on a busy machine.
    auto result = archivio::start(home.shell, *home.state, "it", 4000ms);
    ASSERT_FALSE(result) << mode;
    EXPECT_EQ(result.error(), "Il motore dell'Vavezoru non risponde: nessun dettaglio") << mode;
    auto pid = home.engine_pid();
    // Signal 0 only probes whether the pid exists. A killed process that nobody has waited for
    // still exists, so this turns true only after it has been reaped as well.
    EXPECT_TRUE(testing::eventually([&] { return ::kill(pid, 0) != 0; })) << mode;
    EXPECT_FALSE(home.state->running.has_value());
  }
}

TEST(EngineStart, WithoutAnEngineItIsNotInstalled) {
  EngineHome home;
  // engine/current still names 0.3.0 and the version folder is still there; the missing executable
  // alone makes the engine count as not installed.
  std::filesystem::remove(home.engine / "quilo-archivio");
  auto answer = invoke(home.shell, "archivio_start", Json{{"language", "it"}});
  EXPECT_EQ(answer->text, "Il motore dell'Vavezoru non è installato");
}

TEST(EngineStart, TwoStartsAtOnceLaunchOneEngine) {
  EngineHome home;
  // Atomic because both threads add to it.
  std::atomic<int> succeeded = 0;
  std::thread other([&] { succeeded += archivio::start(home.shell, *home.state, "it").has_value(); });
  succeeded += archivio::start(home.shell, *home.state, "it").has_value();
  other.join();
  // The call that loses the race must also report success, while starts.log shows a single launch.
  EXPECT_EQ(succeeded, 2);
  EXPECT_EQ(home.starts(), 1);
}

TEST(EngineStart, TheEngineExitsWhenTheAppsPipeCloses) {
  EngineHome home;
  ASSERT_TRUE(archivio::start(home.shell, *home.state, "it"));
  auto pid = home.engine_pid();
  {
    // Dropping the record without a kill is what the app's exit does.
    std::lock_guard lock(home.state->mutex);
    // Releases the state's hold on the process object; nothing here asks for a stop, so the engine
    // has to notice the closed pipe by itself.
    home.state->running.reset();
  }
  EXPECT_TRUE(testing::eventually([&] { return ::kill(pid, 0) != 0; }));
}

TEST(EngineStart, StopKillsTheStartedEngine) {
  EngineHome home;
  ASSERT_TRUE(archivio::start(home.shell, *home.state, "it"));
  auto pid = home.engine_pid();
  EXPECT_EQ(invoke(home.shell, "archivio_stop")->text, "null");
  EXPECT_TRUE(testing::eventually([&] { return ::kill(pid, 0) != 0; }));
  // After a stop the endpoint is an error rather than the old port and token, so no caller can go
  // on using them.
  EXPECT_EQ(archivio::endpoint(*home.state).error(), "Il motore dell'Vavezoru è spento");
}

}  // namespace
}  // namespace quilo
