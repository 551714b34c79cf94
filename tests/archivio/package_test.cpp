// Package signatures and unpacking, with keys and archives made here.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "archivio/download.hpp"
#include "archivio/release_fixtures.hpp"
#include "archivio/release_settings.hpp"
#include "archivio/unpack.hpp"
#include "support/temp_dir.hpp"

namespace quilo::archivio {
namespace {

using testing::base64;
using testing::bytes_of;
using testing::release_settings;
using testing::ReleaseSigner;
using testing::TarEntry;

// Each test gets a fresh signer, and the constructor puts its public key into the process-wide
// settings that verify works from. The members are built before the constructor body runs, so the
// key pair exists by then. Setting the key again per test also undoes what the previous test left
// there.
class PackageSignature : public ::testing::Test {
 protected:
  PackageSignature() { release_settings().public_key = base64(signer.public_key_file()); }
  ReleaseSigner signer;
  Bytes data = bytes_of("the engine package bytes");
};

// The same data is signed once over its hash and once directly, and verify has to tell the two
// forms apart from the signature itself. White space around the base64 text is tolerated.
TEST_F(PackageSignature, GoodSignaturesOfBothAlgorithmsPass) {
  for (bool prehashed : {true, false}) {
    auto signature = base64(signer.sign(data, {.prehashed = prehashed}));
    EXPECT_TRUE(verify(data, signature)) << prehashed;
    EXPECT_TRUE(verify(data, "  \n" + signature + "\n")) << "white space around";
  }
}

TEST_F(PackageSignature, EveryAlterationIsRefused) {
  const std::string refused = "la firma del motore non è valida";
  auto tampered = data;
  // Flips a single bit of the first byte, which needs the data to be non-empty.
  tampered[0] ^= 1;
  ReleaseSigner stranger;
  auto good = signer.sign(data);
  // The search text is 18 characters long, counting the newline, so the result points at the first
  // character of the comment. The newline matters: without it the search would already match
  // inside "untrusted comment: " on the first line.
  auto comment_at = good.find("\ntrusted comment: ") + 18;
  auto altered_comment = good;
  altered_comment[comment_at] = 'X';

  struct Case {
    const char* name;
    Bytes bytes;
    std::string signature;
  };
  // The rows fail at different points but must give the same message. With the wrong key id the
  // signature is still made by the right secret key, so the id comparison has to refuse it. The
  // altered comment leaves the data signature intact and is caught by the second signature, which
  // covers the comment.
  const Case cases[] = {
      {"tampered data", tampered, base64(good)},
      {"another key", data, base64(stranger.sign(data))},
      {"wrong key id", data, base64(signer.sign_with_key_id(data, {1, 2, 3, 4, 5, 6, 7, 8}))},
      {"tampered trusted comment", data, base64(altered_comment)},
  };
  for (const auto& [name, bytes, signature] : cases) {
    auto checked = verify(bytes, signature);
    ASSERT_FALSE(checked) << name;
    EXPECT_EQ(checked.error(), refused) << name;
  }
}

// Here the text cannot be decoded at all, so the decoder's message is passed on in place of the
// general refusal.
TEST_F(PackageSignature, UnreadableSignaturesAreRefusedWithTheDecoderText) {
  auto good = base64(signer.sign(data));
  struct Case {
    const char* name;
    std::string signature;
    const char* error;
  };
  // Padded base64 has a length divisible by four, so dropping one character is enough to break it.
  // The bytes FF FE encode to proper base64 but can never occur in UTF-8, which moves the failure
  // to the following step.
  const Case cases[] = {
      {"not base64", "not*base64", "Invalid base64"},
      {"padding missing", good.substr(0, good.size() - 1), "Invalid base64"},
      {"not UTF-8", base64("\xff\xfe"), "Invalid UTF-8"},
  };
  for (const auto& [name, signature, error] : cases) {
    auto checked = verify(data, signature);
    ASSERT_FALSE(checked) << name;
    EXPECT_EQ(checked.error(), error) << name;
  }
  auto truncated = signer.sign(data);
  // Half of the signature file is still text but lacks required parts. Where exactly it is cut
  // depends on the lengths, so the test asks for some message and not for a certain one.
  truncated.resize(truncated.size() / 2);
  auto checked = verify(data, base64(truncated));
  ASSERT_FALSE(checked);
  EXPECT_NE(checked.error(), "");
}

// The signature is a good one from the fixture's own signer, so the empty key alone decides the
// result. An unset key must not mean that checking is skipped.
TEST_F(PackageSignature, AnUnsetKeyRefusesEverything) {
  release_settings().public_key = "";
  EXPECT_FALSE(verify(data, base64(signer.sign(data))));
}

// The target is a folder inside the temporary one, so an entry that climbs out with ".." would
// land in dir, where a test can look for it.
class Unpacking : public ::testing::Test {
 protected:
  std::filesystem::path target() {
    auto folder = dir.path() / "target";
    std::filesystem::create_directories(folder);
    return folder;
  }
  testing::TempDir dir;
};

// The target starts with two files: one that the package does not contain, which must survive, and
// one that it must replace. The entries also cover a path starting with "./" and a link to a
// neighbouring file.
TEST_F(Unpacking, RestoresFilesFoldersModesAndTimes) {
  auto folder = target();
  std::ofstream(folder / "old.txt") << "stays";
  std::ofstream(folder / "quilo-archivio") << "older";
  auto package = testing::tar_gz({{.path = "quilo-archivio", .content = "#!/bin/sh\n", .mode = 0755},
                                  {.path = "lib/", .mode = 0755, .type = AE_IFDIR},
                                  {.path = "./lib/data.txt", .content = "data"},
                                  {.path = "lib/alias", .type = AE_IFLNK, .link = "data.txt"}});
  ASSERT_TRUE(unpack(package, folder));
  // The word struct is needed because stat is also the name of the function called on the next
  // line.
  struct stat info {};
  ASSERT_EQ(stat((folder / "quilo-archivio").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  // The time that tar_gz gives to its entries; change both together.
  EXPECT_EQ(info.st_mtime, 1700000000);
  std::ifstream engine(folder / "quilo-archivio");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(engine), {}), "#!/bin/sh\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "lib/data.txt"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "lib/alias"));
  EXPECT_TRUE(std::filesystem::exists(folder / "old.txt"));
}

// Unpacking as a whole succeeds although several entries are left out. "lib/../../escape2.txt"
// climbs one level above the target and would appear in dir. The plain file comes last to prove
// that extraction goes on after skipped entries.
TEST_F(Unpacking, HostileEntriesAreSkippedOrStripped) {
  auto folder = target();
  auto package = testing::tar_gz({
      {.path = "../escape.txt", .content = "x"},
      {.path = "lib/../../escape2.txt", .content = "x"},
      {.path = (dir.path() / "absolute.txt").string(), .content = "x"},
      {.path = "hard", .hardlink = "../../etc/passwd"},
      {.path = "setuid", .content = "x", .mode = 06755},
      {.path = "null", .mode = 0666, .type = AE_IFCHR},
      {.path = "fifo", .mode = 0644, .type = AE_IFIFO},
      {.path = "ok.txt", .content = "ok"},
  });
  ASSERT_TRUE(unpack(package, folder));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape2.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "absolute.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder / "hard"));
  EXPECT_FALSE(std::filesystem::exists(folder / "null"));
  EXPECT_FALSE(std::filesystem::exists(folder / "fifo"));
  struct stat info {};
  ASSERT_EQ(stat((folder / "setuid").c_str(), &info), 0);
  // The entry asks for 06755, and the setuid and setgid bits (06000) are removed, which leaves
  // 0755. The mask 07777 keeps those bits in the comparison.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_TRUE(std::filesystem::exists(folder / "ok.txt"));
}

TEST_F(Unpacking, WritingThroughALinkOutsideFails) {
  auto folder = target();
  auto outside = dir.path() / "outside";
  std::filesystem::create_directories(outside);
  // The order of the entries is the point: the link is created first, and the second path then
  // leads through it. Unlike the skipped entries above, this makes the whole call fail.
  auto package = testing::tar_gz({{.path = "out", .type = AE_IFLNK, .link = outside.string()},
                                  {.path = "out/planted.txt", .content = "x"}});
  auto unpacked = unpack(package, folder);
  ASSERT_FALSE(unpacked);
  EXPECT_TRUE(unpacked.error().starts_with("unpack: ")) << unpacked.error();
  EXPECT_FALSE(std::filesystem::exists(outside / "planted.txt"));
}

TEST_F(Unpacking, BrokenArchivesFailWithTheExtractorText) {
  auto folder = target();
  auto package = testing::tar_gz({{.path = "a.txt", .content = std::string(100000, 'a')}});
  package.resize(package.size() / 2);
  // Covers a gzip stream that ends too early and bytes that are no archive. Both must report an
  // error with the "unpack: " prefix.
  for (const auto& bytes : {package, bytes_of("not a package at all")}) {
    auto unpacked = unpack(bytes, folder);
    ASSERT_FALSE(unpacked);
    EXPECT_TRUE(unpacked.error().starts_with("unpack: ")) << unpacked.error();
  }
}

}  // namespace
}  // namespace quilo::archivio
