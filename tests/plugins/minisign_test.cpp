/*
 * Checks that minisign keys and signatures are read from their text forms, that good ones verify
 * and that spoiled ones are refused with the expected message. Text goes through parse_public_key
 * and parse_signature, and the two results then go to verify with the data, or to verify_file with
 * a path. verify yields the trusted comment on success and an error string otherwise. Inputs are
 * stored fixtures, fixed strings, or output of MinisignSigner, whose key pair and key id are
 * random for each object. The tests share no state, so they can run in any order.
 */
#include "minisign/minisign.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "plugins/minisign_signer.hpp"
#include "support/temp_dir.hpp"

namespace quilo::minisign {
namespace {

// Binary mode keeps line ends byte for byte, which matters because signatures cover the exact
// bytes. A file that can't be opened gives an empty string, so a missing key or signature fixture
// shows up as a parse error in the caller.
std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(QUILO_SOURCE_DIR) + "/tests/fixtures/minisign/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Borrows the text without copying, so the string must outlive the span; a temporary lasts only to
// the end of the full expression. The length comes from the view, so the literal "data" gives 4
// bytes, without its NUL.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Signatures written by the minisign tool itself (key E6D67F6DA040D1B0).
TEST(MinisignVectors, SignaturesMadeByTheMinisignToolVerify) {
  auto key = parse_public_key(read_fixture("key.pub"));
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key_id_text(key->key_id), "E6D67F6DA040D1B0");
  auto data = read_fixture("data.txt");
  for (auto [file, prehashed, comment] :
       {std::tuple{"data.txt.prehashed.minisig", true, "timestamp:1700000000\tfile:data.txt\tprehashed"},
        std::tuple{"data.txt.legacy.minisig", false, "timestamp:1700000000\tfile:data.txt\tlegacy"}}) {
    SCOPED_TRACE(file);
    auto signature = parse_signature(read_fixture(file));
    ASSERT_TRUE(signature) << signature.error();
    EXPECT_EQ(signature->prehashed, prehashed);
    auto verified = verify(*key, *signature, bytes_of(data));
    ASSERT_TRUE(verified) << verified.error();
    EXPECT_EQ(*verified, comment);
    auto tampered = data;
    // Changes one byte and keeps the length; this relies on the fixture not starting with 'q'.
    tampered[0] = 'q';
    auto refused = verify(*key, *signature, bytes_of(tampered));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the signature does not match the data");
  }
}

TEST(MinisignVerify, RefusesEachSpoiledPart) {
  testing::MinisignSigner signer;
  // Has its own random key id, so its signature is expected to fail as made with another key, not
  // as a mismatch with the data.
  testing::MinisignSigner stranger;
  const std::string data = "package bytes\x00\x01\x02 and more";
  auto key = parse_public_key(signer.public_key_text());
  ASSERT_TRUE(key);
  struct Case {
    const char* name;
    std::string signature_text;
    std::string data;
    const char* error;  // nullptr: verified
  };
  using Options = testing::MinisignSigner::Options;
  // A spoiler leaves the other parts valid, so the message shows which check refused. With
  // other_key_id both signatures are still correct and only the first id byte is flipped; with
  // bad_global_signature one bit of the second signature changes while the signature over the data
  // still matches.
  const Case cases[] = {
      {"prehashed", signer.sign(data, Options{}), data, nullptr},
      {"legacy", signer.sign(data, Options{.prehashed = false}), data, nullptr},
      {"empty data", signer.sign(std::string_view(), Options{}), "", nullptr},
      {"tampered data", signer.sign(data, Options{}), data + "!", "the signature does not match the data"},
      {"legacy tampered", signer.sign(data, Options{.prehashed = false}), "x" + data,
       "the signature does not match the data"},
      {"other key id", signer.sign(data, Options{.other_key_id = true}), data,
       "the signature was made with another key"},
      {"bad global signature", signer.sign(data, Options{.bad_global_signature = true}), data,
       "the trusted comment's signature does not match"},
      {"a stranger's key", stranger.sign(data, Options{}), data, "the signature was made with another key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto signature = parse_signature(c.signature_text);
    ASSERT_TRUE(signature) << signature.error();
    auto verified = verify(*key, *signature, bytes_of(c.data));
    if (c.error) {
      ASSERT_FALSE(verified);
      EXPECT_EQ(verified.error(), c.error);
    } else {
      ASSERT_TRUE(verified) << verified.error();
      // The default trusted comment from Options, returned once both signatures hold.
      EXPECT_EQ(*verified, "timestamp:1700000000\tfile:package");
    }
  }
}

TEST(MinisignVerify, ChangedTrustedCommentIsRefused) {
  testing::MinisignSigner signer;
  auto key = parse_public_key(signer.public_key_text());
  auto text = signer.sign("data", {});
  auto at = text.find("file:package");
  // Both strings are 12 characters long, so only the comment's wording changes. The signature over
  // the data stays good, and the refusal must come from the global signature, which covers the
  // comment.
  text.replace(at, 12, "file:evilpkg");
  auto signature = parse_signature(text);
  ASSERT_TRUE(signature);
  auto verified = verify(*key, *signature, bytes_of("data"));
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error(), "the trusted comment's signature does not match");
}

// The trusted comment is signed as it stands: only the line end is not part
// of it, so a comment ending in a space or a tab verifies and keeps it.
TEST(MinisignVerify, ATrustedCommentKeepsItsTrailingBlanks) {
  testing::MinisignSigner signer;
  auto key = parse_public_key(signer.public_key_text());
  ASSERT_TRUE(key);
  for (const std::string comment : {"timestamp:1 ", "file:x\t", "  both  ", "plain"}) {
    for (const char* line_end : {"\n", "\r\n"}) {
      auto text = signer.sign("data", {.trusted_comment = comment});
      if (std::string_view(line_end) == "\r\n") {
        std::string crlf;
        // Line ends are changed after signing, so the signed comment has no carriage return. A
        // parser that left "\r" on the comment would fail both the comparison and the verification
        // below.
        for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        text = crlf;
      }
      auto signature = parse_signature(text);
      ASSERT_TRUE(signature) << comment;
      EXPECT_EQ(signature->trusted_comment, comment);
      auto verified = verify(*key, *signature, bytes_of("data"));
      ASSERT_TRUE(verified) << "[" << comment << "]: " << verified.error();
      EXPECT_EQ(*verified, comment);
    }
  }
}

TEST(MinisignParse, RefusesMalformedTexts) {
  testing::MinisignSigner signer;
  auto good = signer.sign("data", {});
  // Signature text has four lines: 0 the untrusted comment, 1 the signature, 2 the trusted
  // comment, 3 the global signature. Dropping index 2 thus leaves 0, 1 and 3.
  auto without_line = [&](int drop) {
    std::string out;
    std::istringstream lines(good);
    std::string line;
    for (int index = 0; std::getline(lines, line); ++index) {
      if (index != drop) out += line + "\n";
    }
    return out;
  };
  auto unknown_algorithm = good;
  // The signature line starts with the bytes 'E', 'D', which base64 writes as "RU" plus a third
  // character. "RX" turns the second byte from 0x44 into 0x74, so the line still decodes to the
  // same length but names no known algorithm. The + 1 steps over the newline in the match.
  unknown_algorithm.replace(unknown_algorithm.find("\nRU") + 1, 2, "RX");
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"empty", "", "the signature is not a minisign signature"},
      {"no trusted comment", without_line(2), "the signature is not a minisign signature"},
      {"no global signature", without_line(3), "the signature is not a minisign signature"},
      {"not base64", "untrusted comment: x\n!!!!\ntrusted comment: t\nAAAA\n",
       "the signature is not a minisign signature"},
      {"unknown algorithm", unknown_algorithm, "the signature uses an unknown algorithm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_signature(c.text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), c.error);
  }
  // The third text is valid base64 but too short: 20 characters decode to 15 bytes, where a key
  // needs 2 + 8 + 32 = 42.
  for (std::string_view key_text :
       {"", "untrusted comment: x\n", "RWSw0UCgbX/W5rJvt04Y", "untrusted comment: x\nnot base64\n"}) {
    SCOPED_TRACE(key_text);
    auto parsed = parse_public_key(key_text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), "the public key is not a minisign public key");
  }
  // The key line alone, without its comment line, is accepted too.
  EXPECT_TRUE(parse_public_key("RWSw0UCgbX/W5rJvt04YJhZTPqSmSNjQnMdkwaYoyvWM3NgWTdnrnV6x"));
}

// The app's settings hold the whole key file as base64, and so does the
// update manifest for signatures.
TEST(MinisignParse, AcceptsWholeFilesAsBase64) {
  auto base64 = [](const std::string& text) {
    // The encoded length counts a terminating NUL: 3 input bytes need 5, and the resize below
    // leaves the 4 visible characters.
    std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                      text.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
  };
  auto key_file = read_fixture("key.pub");
  auto key = parse_public_key(base64(key_file));
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key_id_text(key->key_id), "E6D67F6DA040D1B0");
  auto signature = parse_signature(base64(read_fixture("data.txt.prehashed.minisig")));
  ASSERT_TRUE(signature) << signature.error();
  EXPECT_TRUE(verify(*key, *signature, bytes_of(read_fixture("data.txt"))));
  // Decodes well, but to text that isn't a key file, so the refusal must come from the decoded
  // content.
  EXPECT_EQ(parse_public_key(base64("not a key file")).error(),
            "the public key is not a minisign public key");
  // The test build's release key setting.
  auto setting = parse_public_key(
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjgwRDA3QUEzRDdBMzQyMwpSV1FqTkhvOXFnY05hTW50ZGlXeW"
      "JqSWI2dEc4"
      "TzllbUVlSjVqaU12eW5Rek1aNlgzVC83SlZ1cgo=");
  ASSERT_TRUE(setting) << setting.error();
  EXPECT_EQ(key_id_text(setting->key_id), "680D07AA3D7A3423");
}

TEST(MinisignVerify, FilesInBothFormsAndMissingFile) {
  testing::MinisignSigner signer;
  testing::TempDir dir;
  auto key = parse_public_key(signer.public_key_text());
  // The extra 17 bytes keep the size off any block boundary from 32 bytes to 1 MiB, and the single
  // 'a' makes the content uneven, so lost or reordered blocks could show.
  std::string big(3 * 1024 * 1024 + 17, 'z');
  big[12345] = 'a';
  auto file = dir.path() / "package";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before verify_file reads it.
  std::ofstream(file, std::ios::binary) << big;
  for (bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed);
    auto signature = parse_signature(signer.sign(big, {.prehashed = prehashed}));
    ASSERT_TRUE(signature);
    EXPECT_TRUE(verify_file(*key, *signature, file));
    // A genuine signature by the same key over one byte more than the file holds, so only the data
    // check can refuse it.
    auto other = parse_signature(signer.sign(big + "x", {.prehashed = prehashed}));
    auto refused = verify_file(*key, *other, file);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the signature does not match the data");
  }
  auto signature = parse_signature(signer.sign(big, {}));
  auto missing = verify_file(*key, *signature, dir.path() / "absent");
  ASSERT_FALSE(missing);
  // Only the start of the message is compared; the rest may vary.
  EXPECT_TRUE(missing.error().starts_with("cannot read ")) << missing.error();
}

}  // namespace
}  // namespace quilo::minisign
