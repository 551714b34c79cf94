#include <gtest/gtest.h>

#include "plugins/plugin_call.hpp"
#include "shell/fs_scope.hpp"
#include "shell/plugins/capabilities.hpp"
#include "support/test_shell.hpp"

namespace quilo::shell {
namespace {

using testing::call_plugin;
using testing::PluginAnswer;

// A handler that answers with the scope it was given, so the tests see what
// the capability check resolved.
void register_echo(std::string_view plugin, std::string_view command) {
  register_plugin_command(plugin, command, [](CommandCall& call, PluginContext& context) {
    Json paths = Json::array();
    for (const auto& path : context.allowed_paths) paths.push_back(path.string());
    call.reply->json(Json{{"urls", context.allowed_urls}, {"paths", paths}}.dump());
  });
}

class CapabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto [plugin, command] : {std::pair{"fs", "read_text_file"},
                                   {"fs", "write_text_file"},
                                   {"os", "platform"},
                                   {"os", "version"},
                                   {"dialog", "open"},
                                   {"dialog", "message"},
                                   {"http", "fetch"},
                                   {"opener", "open_url"},
                                   {"opener", "open_path"}}) {
      register_echo(plugin, command);
    }
  }
  testing::TestShell shell;
};

TEST_F(CapabilityTest, AdmitsGrantedCommandsOnlyInGrantedWindowsFromAppPages) {
  struct Case {
    const char* command;
    const char* window;
    bool app_page;
    const char* refusal;  // nullptr: admitted
  };
  const Case cases[] = {
      {"plugin:fs|read_text_file", "main", true, nullptr},
      {"plugin:fs|read_text_file", "call", true, nullptr},
      {"plugin:os|platform", "call", true, nullptr},
      {"plugin:fs|read_text_file", "sign-in-1", true,
       "plugin:fs|read_text_file not allowed on window \"sign-in-1\""},
      {"plugin:fs|read_text_file", "sign-in", true,
       "plugin:fs|read_text_file not allowed on window \"sign-in\""},
      {"plugin:fs|read_text_file", "Main", true, "plugin:fs|read_text_file not allowed on window \"Main\""},
      {"plugin:fs|read_text_file", "main2", true, "plugin:fs|read_text_file not allowed on window \"main2\""},
      {"plugin:dialog|message", "main", true, "plugin:dialog|message not allowed on window \"main\""},
      {"plugin:os|version", "main", true, nullptr},
      {"plugin:os|arch", "main", true, "plugin:os|arch not allowed on window \"main\""},
      {"plugin:fs|read_text_file", "main", false,
       "plugin:fs|read_text_file not allowed: plug-in commands are accepted only from the app's own pages"},
      {"plugin:notification|batch", "main", true, "Command plugin:notification|batch not found"},
      {"plugin:fs", "main", true, "plugin:fs not allowed on window \"main\""},
      {"plugin:|", "main", true, "plugin:| not allowed on window \"main\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " in " + c.window);
    auto answer = call_plugin(shell, c.command, Json::object(), c.window, c.app_page);
    if (c.refusal) {
      EXPECT_EQ(answer.kind, PluginAnswer::Kind::error);
      EXPECT_EQ(answer.text, c.refusal);
    } else {
      EXPECT_EQ(answer.kind, PluginAnswer::Kind::json) << answer.text;
    }
    EXPECT_EQ(answer.answers, 1);
  }
}

TEST_F(CapabilityTest, ResolvesEachPluginsScope) {
  const auto& folders = shell.folders();
  auto data = folders.app_data.string();
  auto http = resolve_grant("plugin:http|fetch", "main", folders);
  ASSERT_TRUE(http);
  EXPECT_EQ(http->urls, (std::vector<std::string>{"https://*", "http://localhost:8787/*"}));
  EXPECT_TRUE(http->paths.empty());

  auto opener = resolve_grant("plugin:opener|open_url", "call", folders);
  ASSERT_TRUE(opener);
  EXPECT_EQ(opener->urls,
            (std::vector<std::string>{"https://*", "mailto:*", "tel:*", "http://*", "https://*"}));

  auto open_path = resolve_grant("plugin:opener|open_path", "main", folders);
  ASSERT_TRUE(open_path);
  EXPECT_EQ(open_path->paths, (std::vector<std::filesystem::path>{folders.downloads.string() + "/**"}));

  auto write = resolve_grant("plugin:fs|write_text_file", "main", folders);
  ASSERT_TRUE(write);
  EXPECT_EQ(write->paths, fs_write_scope(folders));

  auto read = resolve_grant("plugin:fs|read_text_file", "main", folders);
  ASSERT_TRUE(read);
  EXPECT_TRUE(path_in_scope(folders.app_data / "stores" / "a.json", read->paths));
  EXPECT_TRUE(path_in_scope(folders.app_config, read->paths));
  EXPECT_TRUE(path_in_scope(folders.app_cache / "x", read->paths));
  EXPECT_FALSE(path_in_scope(folders.home / "notes.txt", read->paths));
}

TEST(ScopeMatch, PathEntries) {
  testing::TempDir dir;
  auto root = dir.path();
  std::filesystem::create_directories(root / "data" / "stores");
  std::filesystem::create_directories(root / "outside");
  std::filesystem::create_directory_symlink(root / "outside", root / "data" / "stores" / "link");
  std::vector<std::filesystem::path> entries{root.string() + "/data/stores/**", root / "data" / "exact"};
  struct Case {
    std::filesystem::path path;
    bool admitted;
  };
  const Case cases[] = {
      {root / "data" / "stores" / "a.json", true},
      {root / "data" / "stores" / "deep" / "b" / "c", true},
      {root / "data" / "stores", false},  // "/**" is what lies below, not the folder
      {root / "data" / "storesX" / "a", false},
      {root / "data" / "exact", true},
      {root / "data" / "exact" / "child", false},
      {root / "data" / "stores" / "link" / "secret", false},  // leads outside through a link
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(path_in_scope(c.path, entries), c.admitted);
  }
}

TEST(ScopeMatch, UrlPatterns) {
  std::vector<std::string> patterns{"https://*", "http://localhost:8787/*"};
  struct Case {
    const char* url;
    bool admitted;
  };
  const Case cases[] = {
      {"https://api.example.test/v1", true},
      {"http://localhost:8787/v1/me", true},
      {"http://localhost:8787", false},
      {"http://localhost:8788/v1", false},
      {"http://localhost:8787@evil.test/", false},
      {"http://example.test/", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(url_in_scope(c.url, patterns), c.admitted);
  }
}

TEST(PagePath, NormalisesAndRefusesEscapes) {
  struct Case {
    std::string text;
    const char* normal;  // nullptr: refused with `error`
    const char* error;
  };
  const Case cases[] = {
      {"/a/b/./c/", "/a/b/c", nullptr},
      {"/a//b", "/a/b", nullptr},
      {"/", "/", nullptr},
      {"", nullptr, "the path is empty"},
      {"relative/x", nullptr, "the path is not absolute: relative/x"},
      {"/a/../etc/passwd", nullptr, "the path must not contain \"..\": /a/../etc/passwd"},
      {"/a/..", nullptr, "the path must not contain \"..\": /a/.."},
      {std::string("/a/b\0c", 6), nullptr, "the path contains a NUL byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto result = normalise_page_path(c.text);
    if (c.normal) {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(result->string(), c.normal);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

TEST(FsScopeTest, AppFoldersAndPickedFoldersWithTheirContents) {
  testing::TestShell shell;
  FsScope scope(shell.folders());
  auto picked = shell.folders().home / "project";
  std::filesystem::create_directories(picked / "src");
  EXPECT_TRUE(scope.allowed(shell.folders().app_data / "stores" / "a.json"));
  EXPECT_TRUE(scope.allowed(shell.folders().app_config));
  EXPECT_FALSE(scope.allowed(picked));
  scope.allow_picked_folder(picked);
  EXPECT_TRUE(scope.allowed(picked));
  EXPECT_TRUE(scope.allowed(picked / "src"));
  EXPECT_TRUE(scope.allowed(picked / "src" / "main.c"));
  EXPECT_TRUE(scope.allowed(picked / "src" / "a" / "b"));
  EXPECT_FALSE(scope.allowed(shell.folders().home));
  EXPECT_FALSE(scope.allowed(shell.folders().home / "project2"));
}

}  // namespace
}  // namespace quilo::shell
