/*
 * Drives the updater plug-in against an HTTP server on loopback, with a throwaway file as the
 * installed program. A check fetches the manifest and may leave an offer; an install needs that
 * offer, downloads the package, verifies its signature and replaces the file. The server's handler
 * builds its response from the fixture's fields when a request arrives, so a test sets the
 * manifest, its status and the served package before calling check or install. Version comparison
 * is tested separately, without the fixture.
 */
#include "shell/plugins/updater_plugin.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "plugins/loopback_server.hpp"
#include "plugins/minisign_signer.hpp"
#include "plugins/plugin_call.hpp"
#include "shell/plugins/process_plugin.hpp"
#include "support/test_shell.hpp"

namespace quilo::shell {
namespace {

using testing::HttpRequest;
using testing::HttpResponse;
using testing::PluginAnswer;
using Options = testing::MinisignSigner::Options;

// Collects the events an install sends. The mutex lets deliver run on another thread than the
// test, and events() hands out a copy, so the test can walk the list without holding the lock.
class EventSink : public ChannelSink {
 public:
  void deliver(std::string json_text) override {
    std::lock_guard lock(mutex_);
    events_.push_back(Json::parse(json_text));
  }
  std::vector<Json> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<Json> events_;
};

// The page's channel "__CHANNEL__:7".
class OneChannel : public ChannelSource {
 public:
  explicit OneChannel(std::shared_ptr<EventSink> sink) : sink_(std::move(sink)) {}
  // Any other id gets a null pointer, so events reach the sink only if the plug-in reads the 7 out
  // of the string that install() passes.
  std::shared_ptr<ChannelSink> channel(std::uint32_t id) override { return id == 7 ? sink_ : nullptr; }

 private:
  std::shared_ptr<EventSink> sink_;
};

std::string base64(const std::string& text) {
  // The length macro counts the terminating NUL that sodium_bin2base64 writes: 3 bytes of input
  // give 5, which is 4 characters and the NUL. The resize below drops it again.
  std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// Returns an empty string when the file cannot be opened.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A release host on loopback: the manifest and one package, both set per test.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installed = dir.path() / "bin" / "quilo";
    std::filesystem::create_directories(installed.parent_path());
    // Old and new program are both shell scripts, so a test can really run what is installed. In
    // the new one, exit 0 stops the shell before it reaches the 3 MiB of padding.
    std::ofstream(installed, std::ios::binary) << "#!/bin/sh\necho old version\n";
    ::chmod(installed.c_str(), 0755);
    package = "#!/bin/sh\necho new version > \"$1\"\nexit 0\n" + std::string(3 * 1024 * 1024, 'p');
    // The server is a member, so it already exists here and its address can go into the template.
    // The plug-in fills the placeholders on each check; the first install test expects
    // target=linux, arch=x86_64 and from=0.0.53.
    auto registered = register_updater_plugin(
        {server.url("/updater.json?target={{target}}&arch={{arch}}&from={{current_version}}"),
         base64(signer.public_key_text()), "0.0.53", installed});
    ASSERT_TRUE(registered) << registered.error();
  }

  // Without a signature the field is left out altogether, which is not the same as an empty one.
  // The default version is one step above the registered 0.0.53, so a check offers it.
  Json manifest_with(const std::optional<std::string>& signature, const std::string& version = "0.0.54") {
    Json entry{{"url", server.url("/quilo-" + version)}};
    if (signature) entry["signature"] = base64(*signature);
    return Json{{"version", version},
                {"notes", "Faster start.\nFixes."},
                {"pub_date", "2026-12-01T09:00:00Z"},
                {"platforms", {{"linux-x86_64", entry}}}};
  }

  // Needs an offer from an earlier check(). The channel source travels with the call, because the
  // payload holds only the channel's name.
  PluginAnswer install() {
    CommandCall call;
    call.payload = Json{{"onEvent", "__CHANNEL__:7"}};
    call.channels = std::make_shared<OneChannel>(sink);
    return testing::call_plugin(shell, "plugin:updater|download_and_install", std::move(call));
  }
  PluginAnswer check() { return testing::call_plugin(shell, "plugin:updater|check", Json::object()); }

  // Lists the folder of the installed program. A result of just "quilo" shows that the install
  // left no temporary file beside it.
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(installed.parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  testing::TempDir dir;
  testing::TestShell shell;
  testing::MinisignSigner signer;
  std::filesystem::path installed;
  std::string package;
  std::string served_package;
  Json manifest;
  int manifest_status = 200;
  // Request targets in order of arrival, written by the server's handler; take the mutex to read
  // them.
  std::vector<std::string> targets;
  std::mutex mutex;
  std::shared_ptr<EventSink> sink = std::make_shared<EventSink>();
  // Keep this member last: members are destroyed in reverse order, so the server goes before the
  // fields its handler uses.
  testing::LoopbackServer server{[this](const HttpRequest& request) {
    std::lock_guard lock(mutex);
    targets.push_back(request.target);
    HttpResponse response;
    // Any other path gets served_package, whatever version its address names, so a test can serve
    // bytes that differ from the signed ones.
    if (request.target.starts_with("/updater.json")) {
      response.status = manifest_status;
      if (manifest_status == 200) response.body = manifest.dump();
    } else {
      response.body = served_package;
    }
    return response;
  }};
};

TEST_F(UpdaterTest, SignedUpdateInstallsInBothSignatureForms) {
  std::vector<std::size_t> sizes;
  for (bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "prehashed" : "legacy");
    package += prehashed ? "1" : "22";
    // The package grows by one byte in the first round and two in the second, so the installs
    // differ in content and in size. A second install that did nothing would fail the comparison
    // below.
    sizes.push_back(package.size());
    manifest = manifest_with(signer.sign(package, Options{.prehashed = prehashed}));
    served_package = package;
    auto offer = check();
    ASSERT_EQ(offer.kind, PluginAnswer::Kind::json) << offer.text;
    // The offer renames manifest fields: pub_date becomes date and notes becomes body. The
    // installed version is added as currentVersion.
    EXPECT_EQ(Json::parse(offer.text), (Json{{"version", "0.0.54"},
                                             {"currentVersion", "0.0.53"},
                                             {"date", "2026-12-01T09:00:00Z"},
                                             {"body", "Faster start.\nFixes."}}));
    auto installed_answer = install();
    ASSERT_EQ(installed_answer.kind, PluginAnswer::Kind::json) << installed_answer.text;
    EXPECT_EQ(read_file(installed), package);
    struct stat info {};
    ::stat(installed.c_str(), &info);
    // st_mode also holds the file type, so the mask keeps only the permission bits. The
    // replacement must stay executable, as the old file was.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_EQ(leftovers(), std::vector<std::string>{"quilo"});
  }
  auto events = sink->events();
  // Both installs report to the same sink. The first event therefore belongs to the first round,
  // while the progress total must equal both package sizes together.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", sizes[0]}}}}));
  std::uint64_t received = 0;
  std::size_t finished = 0;
  for (const auto& event : events) {
    if (event["event"] == "Progress") received += event["data"]["chunkLength"].get<std::uint64_t>();
    if (event["event"] == "Finished") ++finished;
  }
  EXPECT_EQ(received, sizes[0] + sizes[1]);
  EXPECT_EQ(finished, 2u);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(targets.front(), "/updater.json?target=linux&arch=x86_64&from=0.0.53");
  }

  // The restart that follows runs the installed program: a child that was
  // started from the old path comes back as the new version.
  auto marker = dir.path() / "restarted";
  auto pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The kernel runs the script through its #! line and passes the marker path as $1, which is
    // where the new program writes its text.
    remember_launch(installed, {"quilo", marker.string()});
    auto failed = relaunch_self();
    ::_exit(failed ? 98 : 99);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(marker), "new version\n");
}

TEST_F(UpdaterTest, MisSignedOrUnsignedUpdatesAreRefusedAndNothingChanges) {
  const auto before = read_file(installed);
  // Stands for a key the updater was not given: the registered public key is always that of
  // signer.
  testing::MinisignSigner stranger;
  struct Case {
    const char* name;
    std::optional<std::string> signature;
    std::string served;
    std::string check_error;  // empty: the check offers the update
    std::string install_error;
  };
  // In the first four cases the manifest is acceptable, so the check makes an offer and the fault
  // shows only at install. In the last two the check itself refuses, and the install then finds no
  // offer.
  const Case cases[] = {
      {"tampered package", signer.sign(package, {}), package + "!", "",
       "the update's signature is not valid: the signature does not match the data"},
      {"wrong key id", signer.sign(package, {.other_key_id = true}), package, "",
       "the update's signature is not valid: the signature was made with another key"},
      {"another key", stranger.sign(package, {}), package, "",
       "the update's signature is not valid: the signature was made with another key"},
      {"bad trusted comment signature", signer.sign(package, {.bad_global_signature = true}), package, "",
       "the update's signature is not valid: the trusted comment's signature does not match"},
      {"unsigned manifest", std::nullopt, package, "the update for linux-x86_64 is not signed",
       "no update to install: check for one first"},
      {"signature not minisign", std::string("untrusted comment: x\nnonsense\n"), package,
       "the update's signature cannot be read: the signature is not a minisign signature",
       "no update to install: check for one first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh updater forgets any earlier offer.
    ASSERT_TRUE(register_updater_plugin(
        {server.url("/updater.json"), base64(signer.public_key_text()), "0.0.53", installed}));
    manifest = manifest_with(c.signature);
    served_package = c.served;
    auto offer = check();
    if (c.check_error.empty()) {
      ASSERT_EQ(offer.kind, PluginAnswer::Kind::json) << offer.text;
    } else {
      EXPECT_EQ(offer.text, c.check_error);
    }
    // Install is tried even after a refused check, to show that the refusal left nothing to
    // install.
    auto answer = install();
    EXPECT_EQ(answer.kind, PluginAnswer::Kind::error);
    EXPECT_EQ(answer.text, c.install_error);
    EXPECT_EQ(read_file(installed), before);
    EXPECT_EQ(leftovers(), std::vector<std::string>{"quilo"});
  }
}

TEST_F(UpdaterTest, NoOfferWhenCurrentAndClearErrorsForBadManifests) {
  struct Case {
    const char* name;
    int status;
    Json manifest;
    std::string answer;  // the JSON answer or the error text
  };
  // "sig" is no usable signature, yet the first two cases answer null, so the version is compared
  // before the signature is read. 0.0.9 is older than 0.0.53 because the parts compare as numbers;
  // as text it would be the newer one.
  const Case cases[] = {
      {"same version", 200, manifest_with("sig", "0.0.53"), "null"},
      {"older version", 200, manifest_with("sig", "0.0.9"), "null"},
      {"no content", 204, Json(), "null"},
      {"server error", 500, Json(), "the update manifest answered status 500"},
      {"not an object", 200, Json::array(), "the update manifest is not valid JSON"},
      {"no version", 200, Json{{"platforms", Json::object()}}, "the update manifest has no valid version"},
      {"no entry for linux", 200,
       Json{{"version", "0.0.54"}, {"platforms", {{"darwin-aarch64", Json::object()}}}},
       "the update manifest has no entry for linux-x86_64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    manifest_status = c.status;
    manifest = c.manifest;
    EXPECT_EQ(check().text, c.answer);
  }
  // A public key that cannot be read makes the registration itself fail, before any request.
  EXPECT_FALSE(register_updater_plugin({server.url("/u"), "not a key", "0.0.53", installed}));
}

TEST_F(UpdaterTest, AFailedCheckLeavesNothingToInstall) {
  manifest = manifest_with(signer.sign(package, {}));
  served_package = package;
  ASSERT_EQ(check().kind, PluginAnswer::Kind::json);
  // The manifest is still good and only the status changes. The failed check must drop the offer
  // made just before, or the install below would go ahead with it.
  manifest_status = 500;
  EXPECT_EQ(check().text, "the update manifest answered status 500");
  EXPECT_EQ(install().text, "no update to install: check for one first");
  EXPECT_NE(read_file(installed), package);
}

TEST(VersionOrder, ComparesDottedVersions) {
  struct Case {
    const char* a;
    const char* b;
    std::optional<int> order;
  };
  // A leading v and build data after + are ignored, and a missing part counts as 0, so v1.2.0
  // equals 1.2. A pre-release sorts below its release, and its numeric parts compare as numbers:
  // beta.2 comes before beta.10. Text that is not a version gives no order.
  const Case cases[] = {
      {"0.0.54", "0.0.53", 1},
      {"0.0.9", "0.0.10", -1},
      {"1.0.0", "1.0.0", 0},
      {"v1.2.0", "1.2", 0},
      {"1.0.0-beta.1", "1.0.0", -1},
      {"1.0.0-beta.2", "1.0.0-beta.10", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0+build.5", "1.0.0", 0},
      {"x.1", "1.0", std::nullopt},
      {"", "1.0", std::nullopt},
      {"1..2", "1.0", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    auto order = compare_versions(c.a, c.b);
    EXPECT_EQ(order.has_value(), c.order.has_value());
    // Only the sign of the result matters, so it is reduced to -1, 0 or 1 before the comparison.
    if (order && c.order) {
      EXPECT_EQ(*order < 0 ? -1 : (*order > 0 ? 1 : 0), *c.order);
    }
  }
}

}  // namespace
}  // namespace quilo::shell
