// The application context header made from app-context/: the derived values
// for both configurations, and a clear build error for each kind of bad input.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "context_gen.hpp"
#include "support/temp_dir.hpp"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using quilo::tools::generate_context_header;

// The real inputs, so these tests also fail when a checked-in setting becomes invalid.
const fs::path source_folder = fs::path(QUILO_SOURCE_DIR) / "app-context";

json read(const fs::path& p) { return json::parse(std::ifstream(p)); }
// The temporary stream is closed at the end of the statement, so the file is complete before the
// generator reads it.
void write(const fs::path& p, const json& value) { std::ofstream(p) << value.dump(2); }

TEST(ContextHeader, DerivesSchemeEndpointAndPolicyFromEachConfiguration) {
  // Each expected text is a literal piece of the generated header, with its quotes and sv suffix.
  // A change in how the generator formats its constants therefore fails here even when the values
  // are right.
  const struct {
    const char* settings;
    std::vector<std::string> expected;
  } cases[] = {
      {"settings.test.json",
       {"api_url = \"http://localhost:8787\"sv", "account_url = \"https://localhost:8788\"sv",
        "deep_link_scheme = \"shop.68419305217.app\"sv",
        "updater_endpoint = \"http://localhost:8787/updater.json\"sv",
        "wss://localhost:8787 ws://localhost:8787", "{\"script-src\"sv, \"'self'\"sv}"}},
      {"settings.json",
       {"api_url = \"https://api.quilo.app\"sv",
        "updater_endpoint = \"https://releases.quilo.app/updater.json\"sv",
        "https://*.quilo.app wss://api.quilo.app ws://localhost:8787",
        "\"main\"sv, \"index.html\"sv, \"Quilo\"sv", "1200, 660, 1200, 660"}},
  };
  for (const auto& c : cases) {
    auto header = generate_context_header(source_folder / c.settings, source_folder);
    // Stops here on an error, since the header is dereferenced below.
    ASSERT_TRUE(header) << c.settings << ": " << header.error();
    for (const auto& text : c.expected)
      EXPECT_NE(header->find(text), std::string::npos) << c.settings << ": " << text;
    // Checks only that the name is there, not what it holds.
    EXPECT_NE(header->find("capabilities_json"), std::string::npos);
  }
}

// Copies app-context/ into a private folder with one member of one file
// changed (or removed, when `value` is null).
struct Spoiled {
  const char* file;
  const char* member;
  // Null is the mark for removal, so a case cannot ask for a member that is present with the value
  // null.
  json value;
  // Searched for as a substring of the error. "window.json: " alone is enough where the rest of
  // the message is not pinned down.
  std::string error_part;
};

TEST(ContextHeader, RefusesBadInputWithTheSettingNamed) {
  // A missing, an empty and a wrongly typed setting share one message, as the first three cases
  // show: client_id removed, support_email set to "" and version given as the number 53. The later
  // cases have a text of the right type whose form is wrong, or spoil one of the other files.
  const Spoiled cases[] = {
      {"settings.json", "client_id", nullptr, "setting \"client_id\" is missing or not a text"},
      {"settings.json", "support_email", "", "setting \"support_email\" is missing or not a text"},
      {"settings.json", "version", 53, "setting \"version\" is missing or not a text"},
      {"settings.json", "shop_id", "12a", "setting \"shop_id\" must be the shop's numeric id"},
      {"settings.json", "release_public_key", "dW50cnVzdGVk",
       "setting \"release_public_key\" must be the 152-character"},
      {"settings.json", "api_url", "api.quilo.app", "setting \"api_url\": \"api.quilo.app\" is not a URL"},
      {"settings.json", "api_url", "https://", "setting \"api_url\": \"https://\" has no host"},
      {"settings.json", "claude_install_url", "http://claude.test/install.sh",
       "setting \"claude_install_url\" must be an https address"},
      {"settings.json", "claude_install_url", nullptr,
       "setting \"claude_install_url\" is missing or not a text"},
      {"csp.json", "img-src", json::array({"https://{cdn_host}"}),
       "csp.json: unknown placeholder in \"https://{cdn_host}\""},
      {"csp.json", "frame-src", json::array(), "csp.json: \"frame-src\" needs a list of sources"},
      {"window.json", "width", nullptr, "window.json: "},
      {"window.json", "center", "yes", "window.json: "},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so one case's change cannot reach the next.
    quilo::testing::TempDir dir;
    for (const auto& entry : fs::directory_iterator(source_folder)) {
      // Only the JSON files directly in the folder are copied; the iterator does not go into
      // subfolders.
      if (entry.path().extension() == ".json")
        fs::copy_file(entry.path(), dir.path() / entry.path().filename());
    }
    json spoiled = read(dir.path() / c.file);
    if (c.value.is_null()) {
      // Erasing a member that does not exist does nothing. A misspelt name would leave the input
      // valid, and the case would then fail at the ASSERT_FALSE below.
      spoiled.erase(c.member);
    } else {
      spoiled[c.member] = c.value;
    }
    write(dir.path() / c.file, spoiled);
    // Both arguments point at the copy, so the changed file is the one read, whether it is the
    // settings file or one of the others.
    auto header = generate_context_header(dir.path() / "settings.json", dir.path());
    ASSERT_FALSE(header) << c.file << " " << c.member;
    EXPECT_NE(header.error().find(c.error_part), std::string::npos) << c.member << ": " << header.error();
  }
}

TEST(ContextHeader, RefusesSettingsThatAreNotJson) {
  quilo::testing::TempDir dir;
  // Cut off after the colon, where a value is still due, so the parser meets the end of the input
  // too early.
  std::ofstream(dir.path() / "settings.json") << "{\"product_name\": ";
  // Only the settings come from the private folder; the other inputs are the real ones.
  auto header = generate_context_header(dir.path() / "settings.json", source_folder);
  ASSERT_FALSE(header);
  EXPECT_NE(header.error().find("settings.json is not valid JSON"), std::string::npos) << header.error();
}

}  // namespace
