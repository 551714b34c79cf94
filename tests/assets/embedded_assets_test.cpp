// The table embedded in this build against the front-end build folder it was
// made from: every file, every hash and the lookup fallbacks. Counts come
// from the folder itself.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app_context.hpp"
#include "shell/asset_table.hpp"
#include "shell/assets.hpp"

namespace {
namespace fs = std::filesystem;
using namespace quilo::shell::assets;

// Binary mode keeps the bytes as stored, which the comparisons and hashes need. A file that cannot
// be opened reads as an empty string.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return std::move(s).str();
}

// Works out a policy hash straight from OpenSSL and not through the generator's own function, so
// the two can be checked against each other.
std::string sha256_source(std::string_view text) {
  unsigned char digest[32];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha256(), nullptr);
  // 32 digest bytes make 11 groups of 4 base64 characters, 44 in all, plus the closing zero that
  // EVP_EncodeBlock writes. That zero lets the buffer be read as a C string below.
  unsigned char b64[45];
  EVP_EncodeBlock(b64, digest, 32);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64)) + "'";
}

struct BuildFile {
  std::string path;
  std::string content;
};

// Reads the whole build folder afresh on each call, in no fixed order. Paths take the form the
// table uses: a leading slash and forward slashes, as in "/_app/version.json".
std::vector<BuildFile> build_files() {
  std::vector<BuildFile> files;
  for (const auto& e : fs::recursive_directory_iterator(QUILO_FRONTEND_BUILD)) {
    if (e.is_regular_file()) {
      files.push_back({"/" + fs::relative(e.path(), QUILO_FRONTEND_BUILD).generic_string(), read(e.path())});
    }
  }
  return files;
}

// The policy's directives by name.
std::map<std::string, std::vector<std::string>> directives(const std::string& policy) {
  std::map<std::string, std::vector<std::string>> out;
  std::stringstream in(policy);
  std::string part;
  while (std::getline(in, part, ';')) {
    std::stringstream words(part);
    std::string name, word;
    // Reading by words skips the space after each semicolon. A name enters the map only with its
    // first source, so an empty piece after a final semicolon adds nothing and the map's size
    // stays the number of directives with sources.
    words >> name;
    while (words >> word) out[name].push_back(word);
  }
  return out;
}

TEST(EmbeddedAssets, EveryFileOfTheBuildIsStoredCompressedAndServedIdentical) {
  const auto files = build_files();
  const AssetTable& table = embedded_table();
  ASSERT_FALSE(files.empty());
  // Equal counts here, together with a successful find for each file below, show that the table
  // holds nothing beyond the build.
  EXPECT_EQ(table.files.entries.size(), files.size());
  for (const auto& f : files) {
    const FileEntry* entry = table.files.find(f.path);
    ASSERT_NE(entry, nullptr) << f.path;
    EXPECT_NE(entry->compressed, f.content) << f.path << " is stored uncompressed";
    EXPECT_EQ(decompressed(table, f.path), f.content) << f.path;
    auto served = serve(f.path);
    ASSERT_TRUE(served) << f.path;
    // Without this check, a fallback to another page could pass for a hit.
    EXPECT_EQ(served->path, f.path);
    EXPECT_EQ(std::string(served->body.begin(), served->body.end()), f.content) << f.path;
  }
}

TEST(EmbeddedAssets, LookupIsExactToTheByte) {
  const AssetTable& table = embedded_table();
  // The raw lookup does no tidying: case, leading slash and trailing slash all count. Even "" and
  // "/" are unknown here, because turning them into the start page is the work of serve.
  for (const char* path : {"/Index.html", "index.html", "/index.htm", "/index.html/", "", "/"}) {
    EXPECT_EQ(table.files.find(path), nullptr) << path;
  }
  EXPECT_NE(table.files.find("/index.html"), nullptr);
}

TEST(EmbeddedAssets, RequestPathsFallBackToPagesAndTheStartPage) {
  // The cases cover an exact file, a page named without .html, with or without a trailing slash,
  // and a percent-encoded name, where %2D stands for a hyphen. Everything else gets the start
  // page, even a missing script such as /_app/immutable/missing.js.
  const struct {
    const char* request;
    const char* served;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/app", "/app.html"},
      {"/app/", "/app.html"},
      {"/admin", "/admin.html"},
      {"/call", "/call.html"},
      {"/login", "/login.html"},
      {"/200.html", "/200.html"},
      {"/preview", "/index.html"},
      {"/app/some/inner/route", "/index.html"},
      {"/quilo%2Dlogo.svg", "/quilo-logo.svg"},
      {"/_app/version.json", "/_app/version.json"},
      {"/stores/play-it.png", "/stores/play-it.png"},
      {"/_app/immutable/missing.js", "/index.html"},
  };
  for (const auto& c : cases) {
    auto served = serve(c.request);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->path, c.served) << c.request;
  }
}

TEST(EmbeddedAssets, ContentTypesFollowTheFile) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/_app/version.json", "application/json"},
      {"/quilo-logo.svg", "image/svg+xml"},
      {"/fonts/Geist-Variable.woff2", "font/woff2"},
      {"/stores/appstore-en.png", "image/png"},
  };
  for (const auto& c : cases) EXPECT_EQ(serve(c.path)->mime_type, c.type) << c.path;
  // Scripts and styles are picked from the folder by their ending, so the test needs none of their
  // names. Had one fallen back to the start page, its type would be text/html and the check would
  // fail.
  for (const auto& f : build_files()) {
    if (f.path.ends_with(".js")) {
      EXPECT_EQ(serve(f.path)->mime_type, "text/javascript") << f.path;
    } else if (f.path.ends_with(".css")) {
      EXPECT_EQ(serve(f.path)->mime_type, "text/css") << f.path;
    }
  }
}

TEST(EmbeddedAssets, GlobalHashesAreTheImmutableScriptsDecompressed) {
  std::set<std::string> expected;
  for (const auto& f : build_files()) {
    // Only scripts below /_app/immutable/ belong in the global list; a script elsewhere in the
    // build would not be expected there.
    if (f.path.starts_with("/_app/immutable/") && f.path.ends_with(".js"))
      expected.insert(sha256_source(f.content));
  }
  ASSERT_FALSE(expected.empty());
  const AssetTable& table = embedded_table();
  EXPECT_EQ(std::set<std::string>(table.script_hashes.begin(), table.script_hashes.end()), expected);
  // The sets above hide repeats, so the plain count is compared too: a hash listed twice fails
  // here.
  EXPECT_EQ(table.script_hashes.size(), expected.size());
  // 8 characters for the opening quote and "sha256-", 44 of base64 and 1 closing quote make 53.
  for (auto h : table.script_hashes) EXPECT_EQ(h.size(), 53u);
}

TEST(EmbeddedAssets, PagesCarryThePolicyWithEveryScriptHashAndStylesUntouched) {
  // Matches only tags without attributes. The lazy [\s\S]*? runs across line breaks but ends at
  // the first closing tag, so two scripts are not joined into one.
  const std::regex inline_script("<script>([\\s\\S]*?)</script>");
  const AssetTable& table = embedded_table();
  std::size_t pages = 0;
  for (const auto& f : build_files()) {
    if (!f.path.ends_with(".html")) continue;
    ++pages;
    std::vector<std::string> own;
    for (std::sregex_iterator it(f.content.begin(), f.content.end(), inline_script), end; it != end; ++it) {
      // Group 1 is the text between the tags with its white space, which is exactly what a browser
      // hashes.
      own.push_back(sha256_source((*it)[1].str()));
    }
    EXPECT_EQ(own.size(), 2u) << f.path << " should carry exactly two inline scripts";

    auto served = serve(f.path);
    ASSERT_TRUE(served) << f.path;
    auto policy = directives(served->policy);
    // Compared as a list, so order counts: 'self', then the global hashes in table order, then the
    // page's own in page order.
    std::vector<std::string> script_src{"'self'"};
    script_src.insert(script_src.end(), table.script_hashes.begin(), table.script_hashes.end());
    script_src.insert(script_src.end(), own.begin(), own.end());
    EXPECT_EQ(policy["script-src"], script_src) << f.path;
    // Catches a directive that was lost or added while the hashes were put in.
    EXPECT_EQ(policy.size(), std::size(quilo::app_context::csp_directives)) << f.path;
    // Browsers ignore 'unsafe-inline' in a directive that also has a hash, so a single hash here
    // would block the inline styles.
    for (const auto& source : policy["style-src"]) EXPECT_FALSE(source.starts_with("'sha256-")) << f.path;
    EXPECT_NE(std::ranges::find(policy["style-src"], "'unsafe-inline'"), policy["style-src"].end());
  }
  EXPECT_EQ(pages, table.pages.entries.size());
  // At least the six pages that the fallback cases request by name: index, 200, app, admin, call
  // and login.
  EXPECT_GE(pages, 6u);
}

TEST(EmbeddedAssets, TheFirstInlineScriptIsSharedAndOnlyTheFallbackPageHasItsOwnStartScript) {
  // Takes the last two hashes of a page, its two inline scripts in page order. The page must have
  // at least two, or the iterator would step before the start.
  auto own = [](const char* page) {
    auto hashes = page_script_hashes(embedded_table(), page);
    return std::vector<std::string_view>(hashes.end() - 2, hashes.end());
  };
  const auto start = own("/index.html");
  for (const char* page : {"/app.html", "/admin.html", "/call.html", "/login.html"})
    EXPECT_EQ(own(page), start) << page;
  const auto fallback = own("/200.html");
  // Index 0 is the shared script and index 1 the start script, which differs for this page only.
  EXPECT_EQ(fallback[0], start[0]);
  EXPECT_NE(fallback[1], start[1]);
}

TEST(EmbeddedAssets, NonPagesGetNoPolicyAndNoPageHashes) {
  EXPECT_EQ(serve("/_app/version.json")->policy, "");
  EXPECT_TRUE(page_script_hashes(embedded_table(), "/quilo-logo.svg").empty());
  // An unknown page gives an empty list, not the hashes of the start page that serve would fall
  // back to.
  EXPECT_TRUE(page_script_hashes(embedded_table(), "/nope.html").empty());
}

TEST(EmbeddedAssets, InjectedScriptsAreTheFrontEndsBuiltScripts) {
  EXPECT_EQ(bridge_script(), read(fs::path(QUILO_FRONTEND_INJECTED) / "bridge.js"));
  EXPECT_EQ(opener_script(), read(fs::path(QUILO_FRONTEND_INJECTED) / "opener-links.js"));
  EXPECT_EQ(call_bridge_script(), read(fs::path(QUILO_FRONTEND_INJECTED) / "call-bridge.js"));
  // Two empty texts would also compare equal above, so this and the next line look for something
  // the scripts must contain.
  EXPECT_NE(bridge_script().find("__QUILO_IPC__"), std::string_view::npos);
  EXPECT_NE(opener_script().find("plugin:opener|open_url"), std::string_view::npos);
}

}  // namespace
