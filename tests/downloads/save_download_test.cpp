// save_download through the real dispatcher, into a private temporary home.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "downloads/save_download.hpp"
#include "support/call_recorder.hpp"
#include "support/test_shell.hpp"

namespace quilo {
namespace {

namespace fs = std::filesystem;
using testing::invoke;
using testing::Settled;
using testing::TestShell;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Saves `content` under the header value `encoded_name` (absent when null)
// and answers the settled call.
Settled save(TestShell& shell, const char* encoded_name, std::string_view content = "data") {
  shell::Headers headers;
  if (encoded_name) headers.add("x-file-name", encoded_name);
  auto answer = invoke(shell, "save_download", bytes_of(content), headers);
  EXPECT_TRUE(answer);
  return answer.value_or(Settled{Settled::Kind::error, "no answer", {}});
}

fs::path saved_path(const Settled& answer) {
  EXPECT_EQ(answer.kind, Settled::Kind::json) << answer.text;
  if (answer.kind != Settled::Kind::json) return {};
  return fs::path(answer.value().get<std::string>());
}

TEST(SaveDownload, NumbersTakenNamesBeforeTheLastDot) {
  struct Case {
    const char* header;
    std::vector<const char*> names;  // expected names of successive saves
  };
  const Case cases[] = {
      {"report.pdf", {"report.pdf", "report (1).pdf", "report (2).pdf"}},
      {"archive.tar.gz", {"archive.tar.gz", "archive.tar (1).gz"}},
      {"notes", {"notes", "notes (1)"}},
      {nullptr, {"file", "file (1)", "file (2)"}},
      {"caff%C3%A8%20%E2%82%AC.txt", {"caff\xC3\xA8 \xE2\x82\xAC.txt", "caff\xC3\xA8 \xE2\x82\xAC (1).txt"}},
      {"..%2F..%2Fetc%2Fpasswd", {"_.._etc_passwd"}},
      {"a%00b.txt", {"a_b.txt"}},
  };
  for (const auto& c : cases) {
    TestShell shell;
    int i = 0;
    for (const char* expected : c.names) {
      const std::string content = "content " + std::to_string(i++);
      const fs::path path = saved_path(save(shell, c.header, content));
      EXPECT_EQ(path, shell.folders().downloads / expected) << (c.header ? c.header : "(absent)");
      EXPECT_EQ(read(path), content);
    }
  }
}

TEST(SaveDownload, HeaderWithBytesOutsideVisibleAsciiCountsAsAbsent) {
  TestShell shell;
  for (const char* header : {"bad\xC3\xA8.txt", "line\nbreak.txt"}) {
    const fs::path path = saved_path(save(shell, header));
    EXPECT_EQ(path.parent_path(), shell.folders().downloads);
    EXPECT_TRUE(path.filename().string().starts_with("file")) << path;
  }
}

TEST(SaveDownload, LeavesExistingFilesAndLinksUntouched) {
  TestShell shell;
  const fs::path downloads = shell.folders().downloads;
  const fs::path outside = shell.root() / "outside.txt";
  { std::ofstream(downloads / "report.pdf") << "older"; }
  fs::create_symlink(shell.root() / "nowhere", downloads / "report (1).pdf");
  { std::ofstream(outside) << "keep"; }
  fs::create_symlink(outside, downloads / "report (2).pdf");

  const fs::path path = saved_path(save(shell, "report.pdf", "newer"));

  EXPECT_EQ(path, downloads / "report (3).pdf");
  EXPECT_EQ(read(path), "newer");
  EXPECT_EQ(read(downloads / "report.pdf"), "older");
  EXPECT_TRUE(fs::is_symlink(downloads / "report (1).pdf"));
  EXPECT_FALSE(fs::exists(shell.root() / "nowhere"));
  EXPECT_EQ(read(outside), "keep");
}

TEST(SaveDownload, CreatesAMissingDownloadsFolderAndSavesEmptyFiles) {
  TestShell shell;
  fs::remove_all(shell.folders().downloads);
  const fs::path path = saved_path(save(shell, "empty.bin", ""));
  EXPECT_EQ(path, shell.folders().downloads / "empty.bin");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(SaveDownload, Failures) {
  TestShell shell;
  auto json_call = invoke(shell, "save_download", Json{{"name", "x"}});
  ASSERT_TRUE(json_call);
  EXPECT_EQ(json_call->kind, Settled::Kind::error);
  EXPECT_EQ(json_call->text, "expected the file's bytes");

  // A name within 200 characters can still exceed the file system's byte limit.
  std::string long_name;
  for (int i = 0; i < 150; ++i) long_name += "%E2%82%AC";
  const Settled too_long = save(shell, long_name.c_str());
  EXPECT_EQ(too_long.kind, Settled::Kind::error);
  EXPECT_EQ(too_long.text, "File name too long");

  if (::geteuid() != 0) {
    ::chmod(shell.folders().downloads.c_str(), 0500);
    const Settled refused = save(shell, "x.txt");
    ::chmod(shell.folders().downloads.c_str(), 0700);
    EXPECT_EQ(refused.kind, Settled::Kind::error);
    EXPECT_EQ(refused.text, "Permission denied");
  }
}

// A shell that names no Downloads folder.
class NoDownloadsShell : public TestShell {
 public:
  NoDownloadsShell() : folders_(TestShell::folders()) { folders_.downloads.clear(); }
  const shell::Folders& folders() const override { return folders_; }

 private:
  shell::Folders folders_;
};

TEST(SaveDownload, UnknownDownloadsFolder) {
  NoDownloadsShell shell;
  const Settled answer = save(shell, "x.txt");
  EXPECT_EQ(answer.kind, Settled::Kind::error);
  EXPECT_EQ(answer.text, "unknown path");
}

TEST(SaveDownload, NumberedNames) {
  EXPECT_EQ(downloads::numbered_name("archive.tar.gz", 1), "archive.tar (1).gz");
  EXPECT_EQ(downloads::numbered_name("file", 12), "file (12)");
  EXPECT_EQ(downloads::numbered_name("a.", 2), "a (2).");
}

}  // namespace
}  // namespace quilo
