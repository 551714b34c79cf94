#include "shell/plugins/fs_plugin.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "plugins/plugin_call.hpp"
#include "support/test_shell.hpp"

namespace quilo::shell {
namespace {

using testing::call_plugin;
using testing::PluginAnswer;
namespace fs = std::filesystem;

class FsPluginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { register_fs_plugin(); }

  PluginAnswer fs_call(std::string command, Json arguments) {
    return call_plugin(shell, "plugin:fs|" + command, std::move(arguments));
  }
  PluginAnswer write_raw(std::string_view data, std::vector<std::pair<std::string, std::string>> headers) {
    CommandCall call;
    call.payload = Bytes(data.begin(), data.end());
    for (auto& [name, value] : headers) call.headers.add(name, value);
    return call_plugin(shell, "plugin:fs|write_file", std::move(call));
  }
  static std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static unsigned mode_of(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
  }

  testing::TestShell shell;
  fs::path data = shell.folders().app_data;
};

TEST_F(FsPluginTest, StoreFileLifecycleAsTheJsonStoresUseIt) {
  EXPECT_EQ(fs_call("exists", {{"path", "stores"}, {"baseDir", "AppData"}}).text, "false");
  auto made = fs_call("mkdir", {{"path", "stores"}, {"baseDir", "AppData"}, {"recursive", true}});
  ASSERT_EQ(made.kind, PluginAnswer::Kind::json) << made.text;
  EXPECT_EQ(mode_of(data / "stores"), 0700u);
  EXPECT_EQ(fs_call("exists", {{"path", "stores"}, {"baseDir", "AppData"}}).text, "true");

  auto created =
      fs_call("write_text_file",
              {{"path", "stores/account.json"}, {"baseDir", "AppData"}, {"data", "{}"}, {"createNew", true}});
  ASSERT_EQ(created.kind, PluginAnswer::Kind::json) << created.text;
  EXPECT_EQ(mode_of(data / "stores" / "account.json"), 0600u);
  auto again =
      fs_call("write_text_file",
              {{"path", "stores/account.json"}, {"baseDir", "AppData"}, {"data", "{}"}, {"createNew", true}});
  EXPECT_EQ(again.kind, PluginAnswer::Kind::error);
  EXPECT_EQ(again.text, "write_text_file " + (data / "stores/account.json").string() + ": File exists");

  ASSERT_EQ(fs_call("write_text_file",
                    {{"path", (data / "stores/account.json.tmp").string()}, {"data", "{\n  \"a\": \"é\"\n}"}})
                .kind,
            PluginAnswer::Kind::json);
  EXPECT_EQ(mode_of(data / "stores" / "account.json.tmp"), 0600u);
  auto renamed = fs_call(
      "rename",
      {{"oldPath", "stores/account.json.tmp"}, {"newPath", "stores/account.json"}, {"baseDir", "AppData"}});
  ASSERT_EQ(renamed.kind, PluginAnswer::Kind::json) << renamed.text;
  auto read = fs_call("read_text_file", {{"path", "stores/account.json"}, {"baseDir", "AppData"}});
  EXPECT_EQ(Json::parse(read.text), "{\n  \"a\": \"é\"\n}");
  EXPECT_FALSE(fs::exists(data / "stores" / "account.json.tmp"));

  auto listed = fs_call("read_dir", {{"path", "stores"}, {"baseDir", "AppData"}});
  EXPECT_EQ(Json::parse(listed.text),
            Json::parse(R"([{"name":"account.json","isFile":true,"isDirectory":false,"isSymlink":false}])"));
  auto removed = fs_call("remove", {{"path", "stores/account.json"}, {"baseDir", "AppData"}});
  EXPECT_EQ(removed.kind, PluginAnswer::Kind::json) << removed.text;
  EXPECT_FALSE(fs::exists(data / "stores" / "account.json"));
}

TEST_F(FsPluginTest, ScopeAndPathRefusals) {
  fs::create_directories(data / "stores");
  fs::create_directories(shell.folders().home / "outside");
  std::ofstream(shell.folders().home / "notes.txt") << "private";
  std::ofstream(data / "settings.json") << "{}";
  fs::create_directory_symlink(shell.folders().home / "outside", data / "stores" / "link");
  auto home = shell.folders().home.string();
  auto denied = [](const fs::path& path) {
    return "path not allowed on the configured scope: " + path.string();
  };
  struct Case {
    const char* name;
    const char* command;
    Json arguments;
    std::string error;  // empty: admitted
  };
  const Case cases[] = {
      {"read in app data", "read_text_file", {{"path", (data / "settings.json").string()}}, ""},
      {"read in home", "read_text_file", {{"path", home + "/notes.txt"}}, denied(home + "/notes.txt")},
      {"read escaping with ..",
       "read_text_file",
       {{"path", "../../home/notes.txt"}, {"baseDir", "AppData"}},
       "the path must not contain \"..\": " + data.string() + "/../../home/notes.txt"},
      {"absolute path with ..",
       "exists",
       {{"path", data.string() + "/../x"}},
       "the path must not contain \"..\": " + data.string() + "/../x"},
      {"NUL byte",
       "exists",
       {{"path", data.string() + std::string("/a\0b", 4)}},
       "the path contains a NUL byte"},
      {"relative without baseDir", "exists", {{"path", "stores"}}, "the path is not absolute: stores"},
      {"unknown baseDir", "exists", {{"path", "x"}, {"baseDir", "Home"}}, "unknown baseDir Home"},
      {"baseDir with absolute",
       "exists",
       {{"path", "/etc/passwd"}, {"baseDir", "AppData"}},
       "baseDir needs a relative path: /etc/passwd"},
      {"write outside the stores",
       "write_text_file",
       {{"path", "settings.json"}, {"baseDir", "AppData"}, {"data", "x"}},
       denied(data / "settings.json")},
      {"write to config",
       "write_text_file",
       {{"path", "x.json"}, {"baseDir", "AppConfig"}, {"data", "x"}},
       denied(shell.folders().app_config / "x.json")},
      {"write to calls",
       "write_text_file",
       {{"path", "calls/m.json"}, {"baseDir", "AppData"}, {"data", "x"}},
       "write_text_file " + (data / "calls/m.json").string() + ": No such file or directory"},
      {"write through a link",
       "write_text_file",
       {{"path", "stores/link/x"}, {"baseDir", "AppData"}, {"data", "x"}},
       denied(data / "stores/link/x")},
      {"rename out of the stores",
       "rename",
       {{"oldPath", (data / "stores/a").string()}, {"newPath", (data / "a").string()}},
       denied(data / "a")},
      {"remove app data", "remove", {{"path", data.string()}, {"recursive", true}}, denied(data)},
      {"open for writing outside",
       "open",
       {{"path", (data / "settings.json").string()}, {"write", true}},
       denied(data / "settings.json")},
      {"missing path", "exists", Json::object(), "missing argument path"},
      {"path not text", "exists", {{"path", 5}}, "argument path must be a text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = fs_call(c.command, c.arguments);
    if (c.error.empty()) {
      EXPECT_EQ(answer.kind, PluginAnswer::Kind::json) << answer.text;
    } else {
      EXPECT_EQ(answer.kind, PluginAnswer::Kind::error);
      EXPECT_EQ(answer.text, c.error);
    }
  }
  EXPECT_FALSE(fs::exists(shell.folders().home / "outside" / "x"));
  EXPECT_TRUE(fs::exists(data / "settings.json"));
}

// A dangling link or a linked folder inside the data folder once let writes
// land outside it: every write now resolves beneath the data folder without
// following a link.
TEST_F(FsPluginTest, LinksInsideTheDataFolderCarryNoWriteOutside) {
  const fs::path outside = shell.folders().home / "outside";
  fs::create_directories(outside / "kept");
  std::ofstream(outside / "kept" / "file") << "keep";
  fs::create_directories(data / "stores");
  fs::create_symlink(outside / "made-through-dangling.json", data / "stores" / "dangling.json");
  fs::create_directory_symlink(outside, data / "calls");
  fs::create_directory_symlink(outside / "kept", data / "stores" / "linked");
  const auto stores = (data / "stores").string();
  struct Case {
    const char* name;
    const char* command;
    Json arguments;
  };
  const Case cases[] = {
      {"write through a dangling link",
       "write_text_file",
       {{"path", "stores/dangling.json"}, {"baseDir", "AppData"}, {"data", "x"}}},
      {"create through a dangling link", "create", {{"path", stores + "/dangling.json"}}},
      {"open through a dangling link",
       "open",
       {{"path", stores + "/dangling.json"}, {"write", true}, {"create", true}}},
      {"write in a linked calls folder",
       "write_text_file",
       {{"path", "calls/m.json"}, {"baseDir", "AppData"}, {"data", "x"}}},
      {"mkdir in a linked calls folder",
       "mkdir",
       {{"path", "calls/a/b"}, {"baseDir", "AppData"}, {"recursive", true}}},
      {"open in a linked calls folder",
       "open",
       {{"path", (data / "calls" / "rec.mp4").string()}, {"write", true}, {"createNew", true}}},
      {"rename into a linked calls folder",
       "rename",
       {{"oldPath", stores + "/dangling.json"}, {"newPath", (data / "calls" / "moved").string()}}},
      {"remove in a linked calls folder",
       "remove",
       {{"path", (data / "calls" / "kept").string()}, {"recursive", true}}},
      {"remove through a linked store folder",
       "remove",
       {{"path", stores + "/linked/file"}, {"recursive", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = fs_call(c.command, c.arguments);
    EXPECT_EQ(answer.kind, PluginAnswer::Kind::error) << answer.text;
  }
  std::vector<std::string> outside_now;
  for (const auto& entry : fs::recursive_directory_iterator(outside))
    outside_now.push_back(entry.path().string());
  std::ranges::sort(outside_now);
  EXPECT_EQ(outside_now,
            (std::vector<std::string>{(outside / "kept").string(), (outside / "kept" / "file").string()}));
  // Plain writes in the same folders still work.
  EXPECT_EQ(
      fs_call("write_text_file", {{"path", "stores/plain.json"}, {"baseDir", "AppData"}, {"data", "x"}}).kind,
      PluginAnswer::Kind::json);
  EXPECT_EQ(fs_call("mkdir", {{"path", "stores/a/b"}, {"baseDir", "AppData"}, {"recursive", true}}).kind,
            PluginAnswer::Kind::json);
}

TEST_F(FsPluginTest, PickedFolderIsReadableNotWritable) {
  auto picked = shell.folders().home / "project";
  fs::create_directories(picked / "src");
  std::ofstream(picked / "README") << "hello";
  std::ofstream(picked / "src" / "main.c") << "int main;";
  EXPECT_EQ(fs_call("read_text_file", {{"path", (picked / "README").string()}}).kind,
            PluginAnswer::Kind::error);
  shell.allow(picked);
  EXPECT_EQ(fs_call("read_text_file", {{"path", (picked / "README").string()}}).text, "\"hello\"");
  auto write = fs_call("write_text_file", {{"path", (picked / "README").string()}, {"data", "x"}});
  EXPECT_EQ(write.text, "path not allowed on the configured scope: " + (picked / "README").string());
  EXPECT_EQ(text_of(picked / "README"), "hello");
}

TEST_F(FsPluginTest, RecorderChunksAppendAndReadBackInSlices) {
  ASSERT_EQ(fs_call("mkdir", {{"path", "calls"}, {"baseDir", "AppData"}, {"recursive", true}}).kind,
            PluginAnswer::Kind::json);
  ASSERT_EQ(fs_call("create", {{"path", "calls/call-1.mp4"}, {"baseDir", "AppData"}}).kind,
            PluginAnswer::Kind::json);
  std::string first("\x00\x01\x02\xff", 4);
  std::string second(70000, 'v');
  for (const auto& chunk : {first, second}) {
    auto wrote =
        write_raw(chunk, {{"x-path", "calls%2Fcall-1.mp4"}, {"x-base-dir", "AppData"}, {"x-append", "true"}});
    ASSERT_EQ(wrote.kind, PluginAnswer::Kind::json) << wrote.text;
  }
  EXPECT_EQ(text_of(data / "calls" / "call-1.mp4"), first + second);
  EXPECT_EQ(mode_of(data / "calls" / "call-1.mp4"), 0644u);

  auto stat = fs_call("stat", {{"path", "calls/call-1.mp4"}, {"baseDir", "AppData"}});
  EXPECT_EQ(Json::parse(stat.text)["size"], first.size() + second.size());

  auto opened = fs_call("open", {{"path", "calls/call-1.mp4"}, {"baseDir", "AppData"}, {"read", true}});
  ASSERT_EQ(opened.kind, PluginAnswer::Kind::json) << opened.text;
  auto rid = Json::parse(opened.text)["rid"];
  EXPECT_EQ(fs_call("seek", {{"rid", rid}, {"offset", 2}, {"whence", "start"}}).text, "2");
  auto slice = fs_call("read", {{"rid", rid}, {"len", 4}});
  ASSERT_EQ(slice.kind, PluginAnswer::Kind::bytes) << slice.text;
  EXPECT_EQ(std::string(slice.bytes.begin(), slice.bytes.end()), std::string("\x02\xffvv", 4));
  fs_call("seek", {{"rid", rid}, {"offset", -3}, {"whence", "end"}});
  EXPECT_EQ(fs_call("read", {{"rid", rid}, {"len", 100}}).bytes.size(), 3u);
  EXPECT_TRUE(fs_call("read", {{"rid", rid}, {"len", 100}}).bytes.empty());
  EXPECT_EQ(call_plugin(shell, "plugin:resources|close", Json{{"rid", rid}}).kind, PluginAnswer::Kind::json);
  auto closed = fs_call("read", {{"rid", rid}, {"len", 1}});
  EXPECT_EQ(closed.text, "no open file with rid " + rid.dump());

  auto whole = fs_call("read_file", {{"path", "calls/call-1.mp4"}, {"baseDir", "AppData"}});
  EXPECT_EQ(whole.bytes.size(), first.size() + second.size());
  auto json_to_raw = fs_call("write_file", {{"path", "calls/x"}});
  EXPECT_EQ(json_to_raw.text, "expected the file's bytes");
  auto no_path = write_raw("x", {});
  EXPECT_EQ(no_path.text, "missing header x-path");
}

}  // namespace
}  // namespace quilo::shell
