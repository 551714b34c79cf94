// The archive's status, switches, stop and remove through the dispatcher, on a
// real archive folder and a real child as the recorded engine.
#include <gtest/gtest.h>

#include <fstream>

#include "archivio/build_settings.hpp"
#include "archivio/commands.hpp"
#include "archivio/state.hpp"
#include "archivio/vavezoru.hpp"
#include "archivio/child_engine.hpp"
#include "support/call_recorder.hpp"
#include "support/test_shell.hpp"

namespace quilo {
namespace {

namespace fs = std::filesystem;

// The installed memory is the online memory blocks' total: sysinfo() gives a
// GiB or so less, and a 16 GB laptop was refused a 16 GB model.
TEST(RamGb, CountsTheOnlineMemoryBlocks) {
  // A missing block_size means that the file is not written at all, which differs from a file with
  // unreadable text.
  struct Case {
    const char* name;
    std::optional<std::string> block_size;
    int online;
    int offline;
    std::optional<std::uint64_t> bytes;
  };
  // The block size is hexadecimal, with or without a newline: 8000000 is 134,217,728 bytes or 128
  // MiB, and 192 such blocks make 24 GiB. The three offline blocks add nothing. When no total can
  // be formed, or no block is online, the answer is empty and not zero.
  const Case cases[] = {
      {"24 GiB of 128 MiB blocks", "8000000\n", 192, 3, 24ull << 30},
      {"16 GiB of 2 GiB blocks", "80000000", 8, 0, 16ull << 30},
      {"no block size", std::nullopt, 4, 0, std::nullopt},
      {"a block size that is no number", "zz\n", 4, 0, std::nullopt},
      {"no online block", "8000000", 0, 2, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path memory = dir.path() / "memory";
    fs::create_directories(memory);
    if (c.block_size) std::ofstream(memory / "block_size_bytes") << *c.block_size;
    // A neighbour whose name does not have the form of a block folder. It must not disturb the
    // count.
    std::ofstream(memory / "auto_online_blocks") << "online\n";
    for (int i = 0; i < c.online + c.offline; ++i) {
      // The numbers run 0, 3, 6 and so on, leaving gaps. A count that went upwards until the first
      // missing folder would stop after one block.
      const fs::path block = memory / ("memory" + std::to_string(i * 3));
      fs::create_directories(block);
      std::ofstream(block / "online") << (i < c.online ? "1\n" : "0\n");
    }
    EXPECT_EQ(archivio::online_memory_bytes(memory), c.bytes);
  }
  EXPECT_EQ(archivio::online_memory_bytes(fs::path("/nonexistent/memory")), std::nullopt);
}
using testing::invoke;
using testing::Settled;
using testing::TestShell;

// The test and the shell share one state object, so an engine recorded in it directly is seen by
// the commands. The archive folder is worked out but not created, which lets tests check that a
// refused command left nothing on disk.
class ArchiveState : public ::testing::Test {
 protected:
  ArchiveState() {
    state = std::make_shared<archivio::Vavezoru>();
    shell.manage(state);
    folder = shell.folders().app_data / "archivio";
  }
  // Creates the parent folders and replaces earlier content. With no content it leaves an empty
  // file, which is enough where only the presence of a marker or model counts.
  void put(const fs::path& relative, const std::string& content = "") {
    auto path = folder / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  // Lays out an installation as status looks for it: "current" names the version, and the
  // executable lies in the folder of that version.
  void install_engine(const std::string& version) {
    put("engine/current", version + "\n");
    put("engine/" + version + "/quilo-archivio", "#!/bin/sh\n");
  }
  // Every call sends the command again, so changes to the files show up at once. A fatal assertion
  // cannot be used here because it returns without a value.
  Json status() {
    auto answer = invoke(shell, "archivio_status");
    EXPECT_TRUE(answer && answer->kind == Settled::Kind::json);
    return answer->value();
  }

  TestShell shell;
  std::shared_ptr<archivio::Vavezoru> state;
  fs::path folder;
};

// The first 60 characters of the raw text are compared because they show the order of the members,
// which lookups by key cannot. The amount of memory depends on the machine, so it is compared with
// ram_gb() and required to be above zero.
TEST_F(ArchiveState, NothingInstalledReportsEveryFlagFalseAndTheMemory) {
  auto answer = invoke(shell, "archivio_status");
  ASSERT_TRUE(answer);
  // Member order is part of the answer.
  EXPECT_EQ(answer->text.substr(0, 60), R"({"supported":false,"version":null,"outdated":false,"modelsRe)");
  auto value = answer->value();
  for (const char* key :
       {"outdated", "modelsReady", "running", "audioReady", "localReady", "localOn", "syncOn"}) {
    EXPECT_EQ(value[key], false) << key;
  }
  EXPECT_EQ(value["ramGb"].get<std::uint64_t>(), archivio::ram_gb());
  EXPECT_GT(archivio::ram_gb(), 0u);
}

// The version comes from the files on disk and "supported" does not, so the two can disagree.
TEST_F(ArchiveState, UnsupportedBuildSaysSoEvenWithAnEngineInstalled) {
  install_engine("0.3.0");
  EXPECT_EQ(status()["supported"], false);
  EXPECT_EQ(status()["version"], "0.3.0");
}

TEST_F(ArchiveState, ThisBuildWithoutAPlatformKeyRefusesInstallsAtOnce) {
  if (archivio::platform_key()) GTEST_SKIP() << "built with a platform key";
  for (const char* command : {"archivio_install", "archivio_install_audio"}) {
    // The channel argument is well formed, so the command gets past reading its arguments and the
    // refusal comes from the absent platform key.
    auto answer = invoke(shell, command, Json{{"onProgress", "__CHANNEL__:1"}});
    ASSERT_TRUE(answer) << command;
    EXPECT_EQ(answer->text, "L'Vavezoru non è disponibile su questo computer") << command;
  }
  // The refusal has to come before any folder is made.
  EXPECT_FALSE(fs::exists(folder));
}

// The spaces and newline around the version in "current" are trimmed. The version folder exists
// from the start, yet no version is reported until the executable is in it, and "outdated" stays
// false meanwhile.
TEST_F(ArchiveState, VersionNeedsTheExecutable) {
  put("engine/current", " 0.3.0 \n");
  put("engine/0.3.0/other", "");
  EXPECT_EQ(status()["version"], nullptr);
  EXPECT_EQ(status()["outdated"], false);
  put("engine/0.3.0/quilo-archivio", "");
  EXPECT_EQ(status()["version"], "0.3.0");
}

// Major and minor are compared as numbers, so 0.10.1 is newer than 0.2 although it sorts lower as
// text. A missing or unreadable part counts as outdated, as in "0", "0.x" and "abc", while a plus
// sign before a number is accepted. 0.99999999999 does not fit into 32 bits and is also reported
// as outdated.
TEST(ArchiveVersion, OutdatedBelowZeroPointTwo) {
  struct Case {
    const char* version;
    bool outdated;
  };
  for (auto [version, expected] :
       {Case{"0.1.9", true}, Case{"0.0.3", true}, Case{"0", true}, Case{"0.x", true}, Case{"abc", true},
        Case{"0.2", false}, Case{"0.10.1", false}, Case{"1.0.0", false}, Case{"+0.+3", false},
        Case{"0.99999999999", true}}) {
    EXPECT_EQ(archivio::outdated(version), expected) << version;
  }
}

TEST_F(ArchiveState, ModelsReadyFollowsTheListing) {
  struct Case {
    const char* listing;
    bool ready;
  };
  put("models/a.bin");
  put("models/b.bin");
  EXPECT_EQ(status()["modelsReady"], false);  // no listing at all
  // An empty listing asks for no files and is ready, whereas a missing listing is not. Empty lines
  // and a carriage return at the end of a line are ignored. A line of two spaces is not treated as
  // empty, so it makes the result false.
  for (auto [listing, ready] :
       {Case{"", true}, Case{"a.bin\n\nb.bin", true}, Case{"a.bin\r\nb.bin\r\n", true},
        Case{"a.bin\n  \n", false}, Case{"a.bin\nc.bin", false}}) {
    put("models/ready", listing);
    EXPECT_EQ(status()["modelsReady"], ready) << listing;
  }
}

// Audio needs three things: the listing, the whisper-cli program, and the listed model in the
// common models folder. The files are added one at a time to show that none is enough alone. The
// local model follows the same idea, and its "on" marker has no effect until the model named in
// "ready" is present.
TEST_F(ArchiveState, AudioAndLocalModelNeedTheirFiles) {
  put("audio/ready", "whisper.bin\n");
  EXPECT_EQ(status()["audioReady"], false);
  put("audio/whisper-cli");
  EXPECT_EQ(status()["audioReady"], false);
  put("models/whisper.bin");
  EXPECT_EQ(status()["audioReady"], true);

  put("local/on");
  EXPECT_EQ(status()["localReady"], false);
  EXPECT_EQ(status()["localOn"], false);
  put("local/ready", "chat.gguf");
  EXPECT_EQ(status()["localOn"], false);  // named model not downloaded
  put("models/chat.gguf");
  EXPECT_EQ(status()["localReady"], true);
  EXPECT_EQ(status()["localOn"], true);
}

// The child ends without a stop command, so the state still holds its record. Status and endpoint
// must therefore ask whether the child is alive and not just whether one was recorded.
TEST_F(ArchiveState, EngineThatEndedByItselfIsNoLongerRunning) {
  auto child = testing::record_engine(*state);
  EXPECT_EQ(status()["running"], true);
  ASSERT_TRUE(archivio::endpoint(*state));
  EXPECT_EQ(archivio::endpoint(*state)->port, 4242);
  child->end_by_itself();
  EXPECT_EQ(status()["running"], false);
  auto off = archivio::endpoint(*state);
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error(), "Il motore dell'Vavezoru è spento");
}

// Stopping with no engine recorded is a success and answers null, the same as a real stop.
// Afterwards the record must be gone as well as the process.
TEST_F(ArchiveState, StopKillsTheEngineAndIsNullWithoutOne) {
  auto answer = invoke(shell, "archivio_stop");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->text, "null");
  auto child = testing::record_engine(*state);
  answer = invoke(shell, "archivio_stop");
  EXPECT_EQ(answer->text, "null");
  EXPECT_EQ(child->kills(), 1);
  EXPECT_FALSE(child->running());
  EXPECT_FALSE(state->running.has_value());
}

TEST_F(ArchiveState, SyncSwitchWritesTheMarkerAndStopsTheEngine) {
  auto child = testing::record_engine(*state);
  auto answer = invoke(shell, "archivio_use_sync", Json{{"on", true}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->text, "null");
  EXPECT_TRUE(fs::is_regular_file(folder / "data/sync-on"));
  EXPECT_EQ(child->kills(), 1);
  EXPECT_EQ(status()["syncOn"], true);

  // The first switch stopped the earlier child, so another is recorded to see that switching off
  // stops the engine too. The second call finds neither marker nor engine and still succeeds,
  // which leaves the count of kills at 1.
  child = testing::record_engine(*state);
  EXPECT_EQ(invoke(shell, "archivio_use_sync", Json{{"on", false}})->text, "null");
  EXPECT_EQ(invoke(shell, "archivio_use_sync", Json{{"on", false}})->text, "null");  // marker already gone
  EXPECT_FALSE(fs::exists(folder / "data/sync-on"));
  EXPECT_EQ(child->kills(), 1);
}

// A plain file named "data" makes it impossible to create the marker below it. The engine must
// still run afterwards, so the marker has to be written before the engine is stopped.
TEST_F(ArchiveState, SyncSwitchFailureKeepsTheEngineRunning) {
  put("data", "a file where the folder belongs");
  auto child = testing::record_engine(*state);
  auto answer = invoke(shell, "archivio_use_sync", Json{{"on", true}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, Settled::Kind::error);
  EXPECT_EQ(child->kills(), 0);
  EXPECT_TRUE(archivio::alive(*state));
}

// Switching on is refused while no model is there, and the refusal neither writes the marker nor
// stops the engine. Once the listing and the model exist, the same call succeeds and stops the
// engine once. Switching off then works with no engine left.
TEST_F(ArchiveState, LocalSwitchNeedsADownloadedModel) {
  auto child = testing::record_engine(*state);
  auto answer = invoke(shell, "archivio_use_local", Json{{"on", true}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, Settled::Kind::error);
  EXPECT_EQ(answer->text, "Il modello sul computer non è scaricato");
  EXPECT_FALSE(fs::exists(folder / "local/on"));
  EXPECT_EQ(child->kills(), 0);

  put("local/ready", "chat.gguf\n");
  put("models/chat.gguf");
  EXPECT_EQ(invoke(shell, "archivio_use_local", Json{{"on", true}})->text, "null");
  EXPECT_EQ(status()["localOn"], true);
  EXPECT_EQ(child->kills(), 1);
  EXPECT_EQ(invoke(shell, "archivio_use_local", Json{{"on", false}})->text, "null");
  EXPECT_EQ(status()["localOn"], false);
}

// The command also succeeds when there is nothing to remove. Without the data flag the engine,
// models and audio go, while the data, the local settings and the conversation maps stay. The
// second removal runs with the first three folders already gone, and "local" survives both.
TEST_F(ArchiveState, RemoveKeepsOrDeletesTheData) {
  EXPECT_EQ(invoke(shell, "archivio_remove", Json{{"data", false}})->text, "null");  // nothing installed
  for (const char* file :
       {"engine/current", "models/a.bin", "audio/ready", "data/inbox/x.pdf", "local/ready", "anon/7.json"}) {
    put(file, "x");
  }
  auto child = testing::record_engine(*state);
  EXPECT_EQ(invoke(shell, "archivio_remove", Json{{"data", false}})->text, "null");
  EXPECT_EQ(child->kills(), 1);
  for (const char* gone : {"engine", "models", "audio"}) EXPECT_FALSE(fs::exists(folder / gone)) << gone;
  for (const char* kept : {"data", "local", "anon"}) EXPECT_TRUE(fs::exists(folder / kept)) << kept;

  EXPECT_EQ(invoke(shell, "archivio_remove", Json{{"data", true}})->text, "null");
  // The conversation maps hold real names and contacts: "delete all" takes them too.
  for (const char* gone : {"data", "anon"}) EXPECT_FALSE(fs::exists(folder / gone)) << gone;
  EXPECT_TRUE(fs::exists(folder / "local"));
}

TEST_F(ArchiveState, BadArgumentsAreRefusedWithTheShellsTextAndNothingRuns) {
  struct Case {
    const char* command;
    Json payload;
    const char* key;
  };
  // Each row is wrong in one argument, and key is the name the message must give. Where a row has
  // several arguments, the others are valid: "run" as a list of four values is accepted, so the
  // bad channel text in that row is what gets reported.
  const Case cases[] = {
      {"archivio_start", Json::object(), "language"},
      {"archivio_start", {{"language", 3}}, "language"},
      {"archivio_api", {{"method", "GET"}}, "path"},
      {"archivio_api", {{"method", nullptr}, {"path", "/api/"}}, "method"},
      {"archivio_file", {{"id", {1}}}, "id"},
      {"archivio_autotag", {{"document", "d"}}, "language"},
      {"archivio_autotag", {{"document", "d"}, {"language", "it"}, {"keep", {1}}}, "keep"},
      {"archivio_chat", {{"run", {{"text", "q"}}}, {"onEvent", "__CHANNEL__:1"}}, "run"},
      {"archivio_chat", {{"run", "q"}, {"onEvent", "__CHANNEL__:1"}}, "run"},
      {"archivio_chat", {{"run", {"q", "haiku", "", false}}, {"onEvent", "nope"}}, "onEvent"},
      {"archivio_reveal", {{"conversation", "c"}}, "text"},
      {"archivio_forget", {{"conversation", false}}, "conversation"},
      {"archivio_local_chat",
       {{"notebook", ""}, {"question", "q"}, {"chat", 5}, {"onEvent", "__CHANNEL__:1"}},
       "chat"},
      {"archivio_install", Json::object(), "onProgress"},
      {"archivio_install_local", {{"onProgress", 1}}, "onProgress"},
  };
  for (const auto& [command, payload, key] : cases) {
    auto answer = invoke(shell, command, payload);
    ASSERT_TRUE(answer) << command;
    EXPECT_EQ(answer->kind, Settled::Kind::error) << command;
    // Compares the message up to the command name; the reason that follows is left open.
    EXPECT_TRUE(
        answer->text.starts_with(std::string("invalid args `") + key + "` for command `" + command + "`"))
        << answer->text;
  }
  // A payload of raw bytes has no named arguments, so it is refused with a different text.
  auto bytes = invoke(shell, "archivio_api", Bytes{1, 2}, {});
  EXPECT_NE(bytes->text.find("used a bytes payload"), std::string::npos) << bytes->text;
  EXPECT_FALSE(fs::exists(folder / "data"));
  EXPECT_FALSE(fs::exists(folder / "anon"));
}

// One payload serves all three commands: the switches read "on" and the removal reads "data", and
// both have the wrong type. The test checks for a refusal over arguments without fixing which one
// is named.
TEST_F(ArchiveState, MistypedSwitchArgumentsAreRefusedBeforeAnythingRuns) {
  for (const char* command : {"archivio_use_sync", "archivio_use_local", "archivio_remove"}) {
    auto answer = invoke(shell, command, Json{{"on", "yes"}, {"data", 1}});
    ASSERT_TRUE(answer) << command;
    EXPECT_EQ(answer->kind, Settled::Kind::error) << command;
    EXPECT_NE(answer->text.find("invalid args"), std::string::npos) << answer->text;
  }
  EXPECT_FALSE(fs::exists(folder / "data"));
}

}  // namespace
}  // namespace quilo
