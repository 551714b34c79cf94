// save_download through the real dispatcher, into a private temporary home.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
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

// 200 "è" are 400 bytes, more than a file name may hold: the name is cut at a
// character boundary to 255 bytes, keeping its extension, numbered ones too.
TEST(SaveDownload, LongNamesAreCutToWhatTheFileSystemHolds) {
  // safe_name keeps 200 code points; these names stay under that and still
  // run past 255 bytes.
  auto repeat = [](std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  auto encoded = [&](std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
    return out;
  };
  const std::string e = "\xC3\xA8";         // è, 2 bytes
  const std::string euro = "\xE2\x82\xAC";  // €, 3 bytes
  struct Case {
    std::string header;
    std::string first;
    std::string second;
  };
  const Case cases[] = {
      {encoded(repeat(e, 150) + ".pdf"), repeat(e, 125) + ".pdf", repeat(e, 123) + " (1).pdf"},
      {encoded(repeat(e, 200)), repeat(e, 127), repeat(e, 125) + " (1)"},
      {encoded(repeat(euro, 100) + ".txt"), repeat(euro, 83) + ".txt", repeat(euro, 82) + " (1).txt"},
      // An "extension" longer than half the limit is cut like the rest.
      {encoded("a." + repeat(e, 150)), "a." + repeat(e, 126), "a." + repeat(e, 124) + " (1)"},
  };
  for (const auto& c : cases) {
    TestShell shell;
    const fs::path first = saved_path(save(shell, c.header.c_str(), "one"));
    const fs::path second = saved_path(save(shell, c.header.c_str(), "two"));
    EXPECT_EQ(first.filename().string(), c.first) << c.header.substr(0, 30);
    EXPECT_EQ(second.filename().string(), c.second) << c.header.substr(0, 30);
    EXPECT_LE(first.filename().string().size(), 255u);
    EXPECT_EQ(read(first), "one");
    EXPECT_EQ(read(second), "two");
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

  // A name within 200 characters can still exceed the file system's byte
  // limit: it is cut to fit rather than refused.
  std::string long_name;
  for (int i = 0; i < 150; ++i) long_name += "%E2%82%AC";
  const fs::path cut = saved_path(save(shell, long_name.c_str()));
  EXPECT_EQ(cut.filename().string().size(), 255u);

  if (::geteuid() != 0) {
    ::chmod(shell.folders().downloads.c_str(), 0500);
    const Settled refused = save(shell, "x.txt");
    ::chmod(shell.folders().downloads.c_str(), 0700);
    EXPECT_EQ(refused.kind, Settled::Kind::error);
    EXPECT_EQ(refused.text, "Permission denied");
  }
}

// The file-size limit makes every write past its size fail with EFBIG, as a
// full disk would with ENOSPC: the write stops part-way through the body.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  sighandler_t previous_ = SIG_DFL;
};

TEST(SaveDownload, AWriteThatFailsPartWayLeavesNoFileBehind) {
  TestShell shell;
  const std::string big(256 * 1024, 'b');
  const auto [small, failed] = [&] {
    FileSizeLimit limit(64 * 1024);
    Settled fits = save(shell, "small.bin", "fits");
    return std::pair{fits, save(shell, "big.bin", big)};
  }();
  EXPECT_EQ(read(saved_path(small)), "fits");
  EXPECT_EQ(failed.kind, Settled::Kind::error);
  EXPECT_EQ(failed.text, "File too large");
  EXPECT_FALSE(fs::exists(shell.folders().downloads / "big.bin")) << "the partly written file stayed";
  // The name is free again: the next save takes it, not "big (1).bin".
  EXPECT_EQ(saved_path(save(shell, "big.bin", big)).filename(), "big.bin");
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
