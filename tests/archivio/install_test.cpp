// The install commands end to end: the real dispatcher, libcurl over https
// to the stand-in release host, packages signed and models hashed here.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <fstream>
#include <thread>

#include "support/eventually.hpp"
#include "archivio/manifest.hpp"
#include "archivio/release_host.hpp"
#include "archivio/state.hpp"
#include "support/call_recorder.hpp"
#include "support/test_shell.hpp"

namespace quilo {
namespace {

namespace fs = std::filesystem;
using testing::invoke;
using testing::Settled;

// Lower-case hex with the high four bits first: byte 0xa5 gives 'a' from 0xa5 >> 4 and '5' from
// 0xa5 & 15.
std::string sha256_hex(const Bytes& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : digest) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

// A missing file reads as an empty string, so a comparison with expected content fails as an
// ordinary check instead of throwing.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own release host, shell and a valid manifest offering one engine package and
// two models. A test changes its copy in `manifest`, publishes it with put_manifest and then calls
// run, which sends the command through the shell and returns the answer with the progress
// messages.
class Install : public ::testing::Test {
 protected:
  Install() {
    folder = shell.folders().app_data / "archivio";
    engine = testing::tar_gz({{.path = "quilo-archivio", .content = "#!/bin/sh\n", .mode = 0755}});
    // 3u << 20 is 3145728 bytes, large enough to produce several progress messages; the small
    // model stays below one MiB and produces one.
    big_model = Bytes(3u << 20, 7);
    small_model = testing::bytes_of("small model");
    host.put("engine.tar.gz", engine);
    host.put("big.bin", big_model);
    host.put("small.bin", small_model);
    manifest = {{"version", "0.3.0"},
                {"packages", {{"linux-x86_64", package("engine.tar.gz", engine)}}},
                {"models", {model("big.bin", big_model), model("small.bin", small_model)}}};
    host.put_manifest(manifest);
  }

  // Signature and size come from `bytes`, the URL from `name`. The two need not agree, which lets
  // a test announce a file that is missing from the host.
  Json package(const std::string& name, const Bytes& bytes) {
    return {{"url", host.url("/" + name)},
            {"signature", testing::base64(host.signer.sign(bytes))},
            {"size", bytes.size()}};
  }
  // As with package, digest and size describe `bytes` whatever the host really serves under
  // `name`.
  Json model(const std::string& name, const Bytes& bytes) {
    return {
        {"file", name}, {"url", host.url("/" + name)}, {"sha256", sha256_hex(bytes)}, {"size", bytes.size()}};
  }

  struct Run {
    Settled answer;
    std::vector<Json> progress;
  };
  Run run(const char* command) {
    auto channels = std::make_shared<testing::TestChannels>();
    // The number after "__CHANNEL__:" is the channel id, so the messages of this call are read
    // back from sink 1 below.
    auto answer = invoke(shell, command, Json{{"onProgress", "__CHANNEL__:1"}}, {}, channels);
    EXPECT_TRUE(answer) << command;
    return {*answer, channels->sink(1)->messages()};
  }
  // Adds one for each request whose path is not the manifest's, so repeated fetches of the same
  // file count separately.
  std::size_t downloads() const {
    std::size_t count = 0;
    for (const auto& path : host.requests()) count += path != "/archivio/manifest.json";
    return count;
  }

  // Members are destroyed in reverse order, so the shell goes away before the host it downloads
  // from.
  testing::ReleaseHost host;
  testing::TestShell shell;
  fs::path folder;
  Bytes engine, big_model, small_model;
  Json manifest;
};

TEST_F(Install, InstallsTheEngineAndModelsWithProgressInOrder) {
  auto [answer, progress] = run("archivio_install");
  ASSERT_EQ(answer.kind, Settled::Kind::json) << answer.text;
  EXPECT_EQ(answer.value(), "0.3.0");
  // The version is written without a line end, and models/ready lists the file names in manifest
  // order, separated by a newline with none at the end.
  EXPECT_EQ(read(folder / "engine/current"), "0.3.0");
  EXPECT_EQ(read(folder / "engine/0.3.0/quilo-archivio"), "#!/bin/sh\n");
  EXPECT_EQ(read(folder / "models/ready"), "big.bin\nsmall.bin");
  EXPECT_EQ(read(folder / "models/small.bin"), "small model");
  EXPECT_FALSE(fs::exists(folder / "models/big.bin.part"));

  // engine (one message: smaller than a MiB), then three for the 3 MiB model
  // (after each further MiB and at the end), then one for the small model.
  std::vector<std::pair<std::string, std::uint64_t>> seen;
  for (const auto& message : progress) seen.emplace_back(message["what"], message["done"]);
  ASSERT_EQ(seen.size(), 5u) << Json(progress).dump();
  EXPECT_EQ(seen[0], std::make_pair(std::string("engine"), std::uint64_t(engine.size())));
  EXPECT_EQ(progress[0]["total"], engine.size());
  // Only lower bounds are checked for the middle messages: a message follows once more than a MiB
  // has arrived since the last one, and where exactly that falls depends on how the data is cut
  // into chunks.
  EXPECT_GT(seen[1].second, 1u << 20);
  EXPECT_GT(seen[2].second - seen[1].second, 1u << 20);
  EXPECT_EQ(seen[3], std::make_pair(std::string("model"), std::uint64_t(3u << 20)));
  EXPECT_EQ(seen[4], std::make_pair(std::string("model"), std::uint64_t(small_model.size())));
  // 11 is the length of "small model"; done equals total in a file's last message.
  EXPECT_EQ(progress[4].dump(), R"({"done":11,"total":11,"what":"model"})");

  // Run again: nothing is fetched but the manifest, and no progress is sent.
  auto before = downloads();
  auto again = run("archivio_install");
  EXPECT_EQ(again.answer.value(), "0.3.0");
  EXPECT_TRUE(again.progress.empty());
  // The files already in place satisfy the manifest, so the second run adds no request beyond the
  // manifest itself.
  EXPECT_EQ(downloads(), before);
}

TEST_F(Install, ReplacesOlderVersionsOnlyAfterCurrentNamesTheNewOne) {
  // Three kinds of leftovers: an older version, an unfinished unpack of the new one, and a plain
  // file that belongs to no version.
  for (const char* old : {"engine/0.2.0/quilo-archivio", "engine/0.3.0.part/leftover", "engine/notes.txt"}) {
    fs::create_directories((folder / old).parent_path());
    std::ofstream(folder / old) << "x";
  }
  // Naming 0.2.0 as current makes the run install 0.3.0 and then clear up.
  std::ofstream(folder / "engine/current") << "0.2.0";
  ASSERT_EQ(run("archivio_install").answer.kind, Settled::Kind::json);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder / "engine")) left.push_back(entry.path().filename());
  // Directory iteration has no defined order, so the names are sorted before comparing. Both stale
  // folders are gone, while the plain file notes.txt stays.
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<std::string>{"0.3.0", "current", "notes.txt"}));
}

TEST_F(Install, AnInstalledVersionWithoutItsExecutableIsFetchedAgain) {
  fs::create_directories(folder / "engine/0.3.0");
  // current already names the manifest's version and its folder exists, but it is empty. The
  // version text alone must not count as installed.
  std::ofstream(folder / "engine/current") << "0.3.0";
  auto [answer, progress] = run("archivio_install");
  ASSERT_EQ(answer.kind, Settled::Kind::json) << answer.text;
  EXPECT_TRUE(fs::is_regular_file(folder / "engine/0.3.0/quilo-archivio"));
  // The first message is about the engine, which shows the package was really downloaded again.
  EXPECT_EQ(progress.front()["what"], "engine");
}

// Starts from a working 0.2.0 and lets the package step fail in four ways. After each one the old
// version must still be current and intact, so the cases can run one after another in the same
// folder.
TEST_F(Install, FailuresLeaveTheInstalledEngineAndModelsAsTheyWere) {
  fs::create_directories(folder / "engine/0.2.0");
  std::ofstream(folder / "engine/0.2.0/quilo-archivio") << "old";
  std::ofstream(folder / "engine/current") << "0.2.0";

  // Correctly signed and unpackable, but without quilo-archivio, so it gets past the signature
  // check and fails on its content.
  auto incomplete = testing::tar_gz({{.path = "bin/other", .content = "x"}});
  host.put("incomplete.tar.gz", incomplete);
  auto tampered = engine;
  // Flips one bit of the last byte. The length stays the same, so the size check cannot catch it
  // and only the signature can.
  tampered.back() ^= 1;
  host.put("tampered.tar.gz", tampered);
  std::string noise(3u << 20, '\0');  // incompressible, so the package stays large
  // Random bytes do not shrink under gzip, so the package stays at about 3 MiB, far over the 1000
  // bytes announced for it below.
  randombytes_buf(noise.data(), noise.size());
  auto bloated = testing::tar_gz({{.path = "quilo-archivio", .content = noise}});
  host.put("bloated.tar.gz", bloated);

  struct Case {
    const char* name;
    Json package;
    std::string error;
  };
  auto small_size = package("bloated.tar.gz", bloated);
  small_size["size"] = 1000;
  // Keeps the signature of the good package and points the URL at the altered bytes.
  auto tampered_package = package("engine.tar.gz", engine);
  tampered_package["url"] = host.url("/tampered.tar.gz");
  const Case cases[] = {
      {"incomplete", package("incomplete.tar.gz", incomplete), "il pacchetto del motore è incompleto"},
      {"signature", tampered_package, "la firma del motore non è valida"},
      {"larger than announced", small_size,
       "download " + host.url("/bloated.tar.gz") + ": il file è più grande del previsto"},
      {"missing", package("nowhere.tar.gz", engine),
       "download " + host.url("/nowhere.tar.gz") + ": 404 Not Found"},
  };
  for (const auto& [name, entry, error] : cases) {
    manifest["packages"]["linux-x86_64"] = entry;
    host.put_manifest(manifest);
    auto [answer, progress] = run("archivio_install");
    ASSERT_EQ(answer.kind, Settled::Kind::error) << name;
    EXPECT_EQ(answer.text, error) << name;
    EXPECT_EQ(read(folder / "engine/current"), "0.2.0") << name;
    EXPECT_EQ(read(folder / "engine/0.2.0/quilo-archivio"), "old") << name;
    // The engine comes before the models, so a failed package must end the command before
    // models/ready is written.
    EXPECT_FALSE(fs::exists(folder / "models/ready")) << name;
  }
}

TEST_F(Install, AModelWhoseDigestDiffersLeavesNothingInPlace) {
  // Has the length of a SHA-256 digest in hex but does not match the content, so the download
  // succeeds and the comparison fails.
  manifest["models"][1]["sha256"] = std::string(64, '0');
  host.put_manifest(manifest);
  auto [answer, progress] = run("archivio_install");
  ASSERT_EQ(answer.kind, Settled::Kind::error);
  EXPECT_EQ(answer.text, "il modello small.bin non corrisponde");
  EXPECT_FALSE(fs::exists(folder / "models/small.bin"));
  // A file that fails its digest is removed in its .part form too, so a later run cannot take it
  // for usable data.
  EXPECT_FALSE(fs::exists(folder / "models/small.bin.part"));
  EXPECT_TRUE(fs::exists(folder / "models/big.bin"));  // models already in place stay
  EXPECT_FALSE(fs::exists(folder / "models/ready"));

  // Upper-case digests match; the next run resumes without fetching big.bin.
  manifest["models"][1]["sha256"] = [&] {
    auto digest = sha256_hex(small_model);
    // Digests are compared without regard to case; sha256_hex itself writes lower case.
    std::ranges::transform(digest, digest.begin(), ::toupper);
    return digest;
  }();
  host.put_manifest(manifest);
  auto retry = run("archivio_install");
  ASSERT_EQ(retry.answer.kind, Settled::Kind::json) << retry.answer.text;
  // Engine and big.bin are in place from the failed run, so the single message belongs to
  // small.bin.
  ASSERT_EQ(retry.progress.size(), 1u);
  EXPECT_EQ(retry.progress[0]["done"], small_model.size());
}

TEST_F(Install, AFailedModelDownloadKeepsTheEarlierPartFile) {
  fs::create_directories(folder / "models");
  // Planted content stands for an earlier attempt; the refused download must not truncate or
  // delete it.
  std::ofstream(folder / "models/small.bin.part") << "earlier";
  manifest["models"][1]["url"] = host.url("/status/404");
  host.put_manifest(manifest);
  auto [answer, progress] = run("archivio_install");
  ASSERT_EQ(answer.kind, Settled::Kind::error);
  // The error carries the URL and the HTTP status, and comes from the second model, after the
  // engine and big.bin were handled.
  EXPECT_EQ(answer.text, "download " + host.url("/status/404") + ": 404 Not Found");
  EXPECT_EQ(read(folder / "models/small.bin.part"), "earlier");
}

TEST_F(Install, RedirectsAreFollowedOverHttpsOnly) {
  // Three redirects are followed and eleven, further down, are too many, so the limit lies
  // somewhere between the two.
  manifest["models"][1]["url"] = host.url("/redirect/3/small.bin");
  host.put_manifest(manifest);
  ASSERT_EQ(run("archivio_install").answer.kind, Settled::Kind::json);

  // Without this the model would count as present and the next URL would not be requested. The
  // failed run leaves it absent, so the third run needs no second removal.
  fs::remove(folder / "models/small.bin");
  manifest["models"][1]["url"] = host.url("/to-http/small.bin");
  host.put_manifest(manifest);
  auto [answer, progress] = run("archivio_install");
  ASSERT_EQ(answer.kind, Settled::Kind::error);
  // A redirect from https to plain http ends as a failed request, and the message names the URL
  // first asked for, not the redirect's target.
  EXPECT_EQ(answer.text, "download: error sending request for url (" + host.url("/to-http/small.bin") + ")");

  manifest["models"][1]["url"] = host.url("/redirect/11/small.bin");
  host.put_manifest(manifest);
  EXPECT_EQ(run("archivio_install").answer.text,
            "download: error following redirect for url (" + host.url("/redirect/11/small.bin") + ")");
}

TEST_F(Install, WithoutADeclaredLengthTheManifestSizeIsTheTotal) {
  manifest["models"][1]["url"] = host.url("/chunked/small.bin");
  // The host sends 11 bytes while the manifest announces 1000. A shorter file is accepted because
  // its digest matches; only a longer one is refused for its size.
  manifest["models"][1]["size"] = 1000;
  host.put_manifest(manifest);
  auto [answer, progress] = run("archivio_install");
  ASSERT_EQ(answer.kind, Settled::Kind::json) << answer.text;
  for (const auto& message : progress) {
    // With 1000 as the total, 11 bytes reach neither a further MiB nor the end, so no message may
    // carry the real size.
    if (message["done"] == small_model.size())
      ADD_FAILURE() << "a message reached the real size: " << message;
  }
}

TEST_F(Install, ManifestFailuresEndTheCommandBeforeAnyDownload) {
  struct Case {
    const char* name;
    std::string body;
    std::string error;
  };
  const std::string url = host.url("/archivio/manifest.json");
  auto bad_version = manifest;
  // The fixture's "0.3.0" is accepted while "1.2" is refused, and the error quotes the offending
  // text.
  bad_version["version"] = "1.2";
  const Case cases[] = {
      {"not JSON", "<html>oops</html>", "manifest: error decoding response body for url (" + url + ")"},
      {"bad version", bad_version.dump(), "il manifest dell'Vavezoru ha una versione non valida: \"1.2\""},
  };
  for (const auto& [name, body, error] : cases) {
    // Written with put instead of put_manifest, because the first body is not JSON at all.
    host.put("archivio/manifest.json", testing::bytes_of(body));
    auto answer = run("archivio_install").answer;
    EXPECT_EQ(answer.text, error) << name;
  }
  // A bad manifest stops the command before it asks for a package or a model.
  EXPECT_EQ(downloads(), 0u);

  // Port 1 on the local machine normally has no listener, so the connection itself fails. This
  // error comes without the "manifest:" prefix that the decoding error has.
  testing::release_settings().host = "https://127.0.0.1:1";
  EXPECT_EQ(run("archivio_install").answer.text,
            "error sending request for url (https://127.0.0.1:1/archivio/manifest.json)");
}

TEST_F(Install, AnotherPlatformIsNotOffered) {
  // The key is set but has no entry under the manifest's packages, so the command ends without
  // downloading a package or model.
  testing::release_settings().platform_key = "other-platform";
  auto [answer, progress] = run("archivio_install");
  EXPECT_EQ(answer.text, "L'Vavezoru non è disponibile su questo computer");
  EXPECT_EQ(downloads(), 0u);
}

TEST_F(Install, ABuildWithoutSupportRefusesBeforeAnyRequestOrDiskAccess) {
  // With no key at all the refusal comes earlier than for an unlisted platform: the message is the
  // same, but not even the manifest is requested and the archive folder is not created.
  testing::release_settings().platform_key.reset();
  for (const char* command : {"archivio_install", "archivio_install_audio"}) {
    auto [answer, progress] = run(command);
    EXPECT_EQ(answer.kind, Settled::Kind::error) << command;
    EXPECT_EQ(answer.text, "L'Vavezoru non è disponibile su questo computer") << command;
  }
  EXPECT_TRUE(host.requests().empty());
  EXPECT_FALSE(fs::exists(folder));

  // The local chat model does not depend on it.
  auto local = testing::bytes_of("local model");
  host.put("local.gguf", local);
  // The platform key is still unset here, and a minimum of 0 GB lets the memory check pass on any
  // machine.
  manifest["local"] = {{"model", model("local.gguf", local)}, {"minRamGb", 0}};
  host.put_manifest(manifest);
  auto [answer, progress] = run("archivio_install_local");
  ASSERT_EQ(answer.kind, Settled::Kind::json) << answer.text;
  EXPECT_EQ(read(folder / "local/ready"), "local.gguf");
  EXPECT_EQ(progress.back()["what"], "local");
}

TEST_F(Install, AudioPackIsReplacedWholeAndNamesItsModel) {
  // The fixture's manifest has no audio section, which gives a different message from a section
  // that lacks this platform, checked next.
  EXPECT_EQ(run("archivio_install_audio").answer.text, "Audio e video non sono ancora disponibili");
  auto pack = testing::tar_gz({{.path = "whisper-cli", .content = "#!/bin/sh\n", .mode = 0755}});
  host.put("audio.tar.gz", pack);
  auto whisper = testing::bytes_of("whisper model");
  host.put("whisper.bin", whisper);
  // Offered for another platform only, so the section exists but the lookup for this one finds
  // nothing.
  manifest["audio"] = {{"packages", {{"another-platform", package("audio.tar.gz", pack)}}},
                       {"model", model("whisper.bin", whisper)}};
  host.put_manifest(manifest);
  EXPECT_EQ(run("archivio_install_audio").answer.text,
            "Audio e video non sono disponibili su questo computer");

  manifest["audio"]["packages"]["linux-x86_64"] = package("audio.tar.gz", pack);
  host.put_manifest(manifest);
  fs::create_directories(folder / "audio");
  // A file that is not in the pack: it would survive if the pack were unpacked over the existing
  // folder.
  std::ofstream(folder / "audio/stale") << "x";
  auto [answer, progress] = run("archivio_install_audio");
  ASSERT_EQ(answer.kind, Settled::Kind::json) << answer.text;
  EXPECT_EQ(answer.text, "null");
  EXPECT_FALSE(fs::exists(folder / "audio/stale"));
  // audio/ready holds the file name of the model, which ties the pack to the model it needs.
  EXPECT_EQ(read(folder / "audio/ready"), "whisper.bin");
  EXPECT_TRUE(archivio::audio_ready(folder));
  ASSERT_EQ(progress.size(), 2u);
  // The pack is fetched before its model, with one message each because both are below a MiB.
  EXPECT_EQ(progress[0]["what"], "audio");
  EXPECT_EQ(progress[1]["what"], "model");
}

TEST_F(Install, LocalModelNeedsEnoughMemory) {
  EXPECT_EQ(run("archivio_install_local").answer.text, "Il modello sul computer non è ancora disponibile");
  auto local = testing::bytes_of("local model");
  host.put("local.gguf", local);
  // Reads the real memory of the machine running the test, so one more GB is always too much and
  // the same figure is just enough.
  auto memory = archivio::ram_gb();
  manifest["local"] = {{"model", model("local.gguf", local)}, {"minRamGb", memory + 1}};
  host.put_manifest(manifest);
  EXPECT_EQ(run("archivio_install_local").answer.text,
            "Servono almeno " + std::to_string(memory + 1) + " GB di memoria");
  // The refusal must leave no ready file, or the model would be taken as installed.
  EXPECT_FALSE(fs::exists(folder / "local/ready"));

  manifest["local"]["minRamGb"] = memory;  // equal passes
  host.put_manifest(manifest);
  EXPECT_EQ(run("archivio_install_local").answer.text, "null");
  EXPECT_TRUE(archivio::local_model(folder).has_value());
}

TEST_F(Install, OneInstallRunsAtATime) {
  // Serves the first model from the slow route under a new name. The bytes sent are those of
  // small_model, so digest and size have to be changed with it.
  manifest["models"][0]["url"] = host.url("/slow/small.bin");
  manifest["models"][0]["file"] = "slow.bin";
  manifest["models"][0]["sha256"] = sha256_hex(small_model);
  manifest["models"][0]["size"] = small_model.size();
  auto local = Bytes(600 * 1024, 3);  // ten slow parts: two seconds
  host.put("local.gguf", local);
  manifest["local"] = {{"model", model("local.gguf", local)}, {"minRamGb", 0}};
  manifest["local"]["model"]["url"] = host.url("/slow/local.gguf");
  host.put_manifest(manifest);

  std::optional<Run> first;
  std::thread running([&] { first = run("archivio_install_local"); });
  // The request showing up in the host's log means the first install is under way. Without this
  // wait one of the commands below could get in first.
  auto started = [&] { return std::ranges::count(host.requests(), std::string("/slow/local.gguf")) == 1; };
  ASSERT_TRUE(testing::eventually(started));
  for (const char* command : {"archivio_install", "archivio_install_audio", "archivio_install_local"}) {
    // The refusal covers the three commands alike, including the one already running, so they
    // share a single claim.
    EXPECT_EQ(run(command).answer.text, "È già in corso un'installazione: attendi che finisca") << command;
  }
  // `first` is written by the other thread, so it may be read only after the join.
  running.join();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->answer.text, "null");
  EXPECT_EQ(run("archivio_install").answer.kind, Settled::Kind::json);  // free again
}

}  // namespace
}  // namespace quilo
