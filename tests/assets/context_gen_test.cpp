// The application context header made from app-context/: the derived values
// for both configurations, and a clear build error for each kind of bad input.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>

#include "context_gen.hpp"
#include "support/temp_dir.hpp"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using quilo::tools::generate_context_header;

const fs::path source_folder = fs::path(QUILO_SOURCE_DIR) / "app-context";

json read(const fs::path& p) { return json::parse(std::ifstream(p)); }
void write(const fs::path& p, const json& value) { std::ofstream(p) << value.dump(2); }

TEST(ContextHeader, DerivesSchemeEndpointAndPolicyFromEachConfiguration) {
  const struct {
    const char* settings;
    std::vector<std::string> expected;
  } cases[] = {
      {"settings.test.json",
       {"api_url = \"http://localhost:8787\"sv", "account_url = \"https://localhost:8788\"sv",
        "deep_link_scheme = \"shop.68419305217.app\"sv", "updater_endpoint = \"http://localhost:8787/updater.json\"sv",
        "wss://localhost:8787 ws://localhost:8787", "{\"script-src\"sv, \"'self'\"sv}"}},
      {"settings.json",
       {"api_url = \"https://api.quilo.app\"sv", "updater_endpoint = \"https://releases.quilo.app/updater.json\"sv",
        "https://*.quilo.app wss://api.quilo.app ws://localhost:8787", "\"main\"sv, \"index.html\"sv, \"Quilo\"sv",
        "1200, 660, 1200, 660"}},
  };
  for (const auto& c : cases) {
    auto header = generate_context_header(source_folder / c.settings, source_folder);
    ASSERT_TRUE(header) << c.settings << ": " << header.error();
    for (const auto& text : c.expected) EXPECT_NE(header->find(text), std::string::npos) << c.settings << ": " << text;
    EXPECT_NE(header->find("capabilities_json"), std::string::npos);
  }
}

TEST(ContextHeader, RefusesBadInputWithTheSettingNamed) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    std::string error_part;
  } cases[] = {
      {"missing client id",
       [](const fs::path& d) {
         auto s = read(d / "settings.json");
         s.erase("client_id");
         write(d / "settings.json", s);
       },
       "setting \"client_id\" is missing or not a text"},
      {"empty support e-mail",
       [](const fs::path& d) {
         auto s = read(d / "settings.json");
         s["support_email"] = "";
         write(d / "settings.json", s);
       },
       "setting \"support_email\" is missing or not a text"},
      {"shop id not numeric",
       [](const fs::path& d) {
         auto s = read(d / "settings.json");
         s["shop_id"] = "12a";
         write(d / "settings.json", s);
       },
       "setting \"shop_id\" must be the shop's numeric id"},
      {"release key cut short",
       [](const fs::path& d) {
         auto s = read(d / "settings.json");
         s["release_public_key"] = "dW50cnVzdGVk";
         write(d / "settings.json", s);
       },
       "setting \"release_public_key\" must be the 152-character"},
      {"api url without scheme",
       [](const fs::path& d) {
         auto s = read(d / "settings.json");
         s["api_url"] = "api.quilo.app";
         write(d / "settings.json", s);
       },
       "setting \"api_url\": \"api.quilo.app\" is not a URL"},
      {"unknown placeholder in the policy",
       [](const fs::path& d) {
         auto p = read(d / "csp.json");
         p["img-src"].push_back("https://{cdn_host}");
         write(d / "csp.json", p);
       },
       "csp.json: unknown placeholder in \"https://{cdn_host}\""},
      {"window without width",
       [](const fs::path& d) {
         auto w = read(d / "window.json");
         w.erase("width");
         write(d / "window.json", w);
       },
       "window.json: "},
      {"settings not JSON", [](const fs::path& d) { std::ofstream(d / "settings.json") << "{\"product_name\": "; },
       "settings.json is not valid JSON"},
  };
  for (const auto& c : cases) {
    quilo::testing::TempDir dir;
    for (const auto& entry : fs::directory_iterator(source_folder)) {
      if (entry.path().extension() == ".json") fs::copy_file(entry.path(), dir.path() / entry.path().filename());
    }
    c.spoil(dir.path());
    auto header = generate_context_header(dir.path() / "settings.json", dir.path());
    ASSERT_FALSE(header) << c.name;
    EXPECT_NE(header.error().find(c.error_part), std::string::npos) << c.name << ": " << header.error();
  }
}

}  // namespace
