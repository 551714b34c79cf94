// Reading and validating the release manifest.
#include <gtest/gtest.h>

#include "archivio/manifest.hpp"
#include "common/json.hpp"

namespace quilo::archivio {
namespace {

// The address is derived from the file name, and the digest is 64 letters "a" as filler. That is
// enough here, because these tests judge the text of a manifest and never fetch what it points to.
Json model_json(const std::string& file) {
  return {{"file", file}, {"url", "https://h/" + file}, {"sha256", std::string(64, 'a')}, {"size", 3}};
}
Json package_json() { return {{"url", "https://h/p.tar.gz"}, {"signature", "c2ln"}, {"size", 10}}; }
// The smallest body that is accepted: a version, packages keyed by platform, and a list of models.
// The inner braces around the single model make it a one-element array, so a test can reach it as
// models[0]. Other bodies start from this one and add or erase keys, so it has to stay valid by
// itself.
Json manifest_json() {
  return {{"version", "0.3.0"},
          {"packages", {{"linux-x86_64", package_json()}}},
          {"models", {model_json("m.bin")}}};
}

// Each body has to pass both steps, first the reading and then the check of its contents. The
// assertion on the first step ends the test on failure, since the next line dereferences the
// result.
TEST(ManifestReading, AcceptsWhatTheFormatAllows) {
  struct Case {
    const char* name;
    std::string body;
  };
  auto full = manifest_json();
  full["audio"] = {{"packages", {{"linux-x86_64", package_json()}}}, {"model", model_json("w.bin")}};
  full["local"] = {{"model", model_json("l.gguf")}, {"minRamGb", 16}};
  auto extra = manifest_json();
  // The nested "version" sits below a key the reader does not know. If keys were counted at any
  // depth it would look like a repeated version, which is refused in the next test.
  extra["future"] = {{"deep", {1, 2, {{"version", 1}, {"version", 2}}}}};
  extra["packages"]["linux-x86_64"]["mirror"] = "x";
  extra["models"][0]["note"] = nullptr;
  const Case cases[] = {
      {"minimal", manifest_json().dump()},
      {"with audio and local", full.dump()},
      {"audio and local null", R"({"version":"1.0.0","packages":{},"models":[],"audio":null,"local":null})"},
      {"unknown keys at every level", extra.dump()},
      {"white space after", manifest_json().dump() + " \n\t\r "},
      {"a platform key twice keeps the later",
       R"({"version":"1.0.0","models":[],"packages":{"k":{"url":"a","signature":"s","size":1},"k":{"url":"b","signature":"s","size":2}}})"},
  };
  for (const auto& [name, body] : cases) {
    auto manifest = read_manifest(body);
    ASSERT_TRUE(manifest) << name;
    EXPECT_TRUE(check_manifest(*manifest)) << name;
  }
  // The index 5 is the position of the repeated platform key in the table above, so a case
  // inserted before it shifts this check onto another body. Platform names are keys of a map and
  // the later entry replaces the earlier one, giving "b". A repeated field of the manifest itself
  // is an error instead.
  auto twice = read_manifest(cases[5].body);
  EXPECT_EQ(twice->packages.at("k").url, "b");
  auto with_all = read_manifest(full.dump());
  EXPECT_EQ(with_all->local->min_ram_gb, 16u);
  EXPECT_EQ(with_all->audio->model.file, "w.bin");
}

// These bodies must fail in the reading step already, without any call to check_manifest.
TEST(ManifestReading, RefusesWhatIsNotAManifest) {
  struct Case {
    const char* name;
    std::string body;
  };
  auto without_models = manifest_json();
  without_models.erase("models");
  // Splices the digits into the text as they are. Building the body through Json would not allow
  // 18446744073709551616 to be written as an integer, because it is 2^64 and one more than an
  // unsigned 64-bit number can hold.
  auto size_text = [](const char* size) {
    return R"({"version":"1.0.0","packages":{"k":{"url":"a","signature":"s","size":)" + std::string(size) +
           R"(}},"models":[]})";
  };
  // Sizes have to be spelled as plain non-negative integers: 1.0 and 1e6 are whole in value and
  // are still refused. The optional sections may be null or absent, but when present they must be
  // complete objects.
  const Case cases[] = {
      {"not JSON", "<html>404</html>"},
      {"empty", ""},
      {"an array", "[]"},
      {"without models", without_models.dump()},
      {"text after the value", manifest_json().dump() + " x"},
      {"version twice", R"({"version":"1.0.0","version":"1.0.1","packages":{},"models":[]})"},
      {"a model key twice",
       R"({"version":"1.0.0","packages":{},"models":[{"file":"a","file":"b","url":"u","sha256":"s","size":1}]})"},
      {"version null", R"({"version":null,"packages":{},"models":[]})"},
      {"version a number", R"({"version":1,"packages":{},"models":[]})"},
      {"size 1.0", size_text("1.0")},
      {"size 1e6", size_text("1e6")},
      {"size -1", size_text("-1")},
      {"size beyond 64 bits", size_text("18446744073709551616")},
      {"size as text", size_text(R"("1")")},
      {"audio without model", R"({"version":"1.0.0","packages":{},"models":[],"audio":{"packages":{}}})"},
      {"local not an object", R"({"version":"1.0.0","packages":{},"models":[],"local":3})"},
  };
  for (const auto& [name, body] : cases) EXPECT_FALSE(read_manifest(body)) << name;
  // The largest 64-bit value, 2^64 - 1, marks the accepted side of the limit. It also shows that
  // the size rows above fail because of the size and not because of the surrounding text.
  EXPECT_TRUE(read_manifest(size_text("18446744073709551615")));
}

// Three numeric parts are required, with up to nine digits in the first: 123456789 passes and
// 1234567890 does not. Leading zeros are allowed. A suffix after the hyphen consists of non-empty
// pieces joined by dots, so "1.2.3-" and "1.2.3-a..b" both fail. A trailing space or newline is
// not trimmed away.
TEST(ManifestVersion, FollowsThePattern) {
  for (const char* good : {"0.2.0", "10.0.3-rc.1", "1.2.3-beta-2", "007.0.0", "123456789.0.0"}) {
    EXPECT_TRUE(valid_version(good)) << good;
  }
  for (const char* bad : {"1.2", "v1.2.3", "1.2.3-", "1.2.3-a..b", "1.2.3+build", "1234567890.0.0", "1.2.3 ",
                          "1.2.3\n", "", "1.2.3.4"}) {
    EXPECT_FALSE(valid_version(bad)) << bad;
  }
}

// A release host may send any length; a recursive matcher ran out of stack
// on a 30,000-character version.
TEST(ManifestVersion, LongVersionsAreJudgedWithoutRunningOutOfStack) {
  std::string dotted;
  // Gives 30,000 characters that end in a dot. Used as a suffix this leaves an empty last piece
  // and is refused, while one more letter "z" makes it valid.
  for (int i = 0; i < 15000; ++i) dotted += "a.";
  const std::pair<std::string, bool> cases[] = {
      {"1.2.3-" + std::string(30000, 'a'), true},
      {"1.2.3-" + dotted + "z", true},
      {"1.2.3-" + dotted, false},
      {"1.2.3-" + std::string(30000, 'a') + "!", false},
      {std::string(30000, '1'), false},
  };
  for (const auto& [version, valid] : cases) {
    // Prints the first 40 characters and the length, so that a failure does not flood the log with
    // the whole version.
    EXPECT_EQ(valid_version(version), valid) << version.substr(0, 40) << "... (" << version.size() << ")";
  }
  Manifest manifest;
  // Hyphens are allowed in the suffix, so it is the closing underscore that makes this version
  // invalid. Just the start of the message is compared, as the version has 30,007 characters.
  manifest.version = "1.2.3-" + std::string(30000, '-') + "_";
  auto checked = check_manifest(manifest);
  ASSERT_FALSE(checked);
  EXPECT_TRUE(
      checked.error().starts_with("il manifest dell'Vavezoru ha una versione non valida: \"1.2.3---"));
}

// A name has 1 to 200 characters from ASCII letters, digits, plus, underscore, hyphen and dot, and
// may not start with a dot. That last rule also excludes "..", while a dot at the end, as in "x.",
// is fine.
TEST(ManifestFileName, FollowsTheRule) {
  for (const std::string& good :
       std::vector<std::string>{"model.bin", "a+b_c-d.gguf", "x.", std::string(200, 'a')}) {
    EXPECT_TRUE(valid_file_name(good)) << good;
  }
  for (const std::string& bad : std::vector<std::string>{"", ".model", "a/b", "a b", "modèle.bin",
                                                         std::string(201, 'a'), "..", "a\\b"}) {
    EXPECT_FALSE(valid_file_name(bad)) << bad;
  }
}

// The check stops at its first fault, in the order version, models, audio model. Rows with several
// faults pin that order, because the expected message names just one of them.
TEST(ManifestCheck, NamesTheFirstFaultInOrder) {
  struct Case {
    const char* name;
    std::string version;
    std::string model;
    std::string audio_model;
    const char* error;
  };
  const Case cases[] = {
      {"bad version", "1.2", "m.bin", "w.bin",
       "il manifest dell'Vavezoru ha una versione non valida: \"1.2\""},
      {"quote in version", "1\"2", "m.bin", "w.bin",
       "il manifest dell'Vavezoru ha una versione non valida: \"1\\\"2\""},
      {"version before names", "x", ".bad", ".worse",
       "il manifest dell'Vavezoru ha una versione non valida: \"x\""},
      {"models before audio", "1.0.0", "a b", "c/d",
       "il manifest dell'Vavezoru ha un nome di file non valido: \"a b\""},
      {"audio model", "1.0.0", "m.bin", "c/d",
       "il manifest dell'Vavezoru ha un nome di file non valido: \"c/d\""},
      {"escapes", "1.0.0", "a\tb\n\\\xCC\x81", "w.bin",
       "il manifest dell'Vavezoru ha un nome di file non valido: \"a\\tb\\n\\\\\\u{301}\""},
      // Private use, unassigned, other marks and separators are escaped too.
      {"unseen characters", "1.0.0", "p\xEE\x80\x80u\xCD\xB8m\xE2\x83\x90s\xC2\xA0\xE2\x80\xA8", "w.bin",
       "il manifest dell'Vavezoru ha un nome di file non valido: "
       "\"p\\u{e000}u\\u{378}m\\u{20d0}s\\u{a0}\\u{2028}\""},
  };
  for (const auto& [name, version, model, audio_model, error] : cases) {
    // The manifest is filled in directly, which lets faulty names reach the check without passing
    // through the reader. The one-letter address and digest do not disturb the expected messages.
    Manifest manifest;
    manifest.version = version;
    manifest.models.push_back(Model{model, "u", "s", 1});
    manifest.audio = AudioPack{{}, Model{audio_model, "u", "s", 1}};
    auto checked = check_manifest(manifest);
    ASSERT_FALSE(checked) << name;
    EXPECT_EQ(checked.error(), error) << name;
  }
}

}  // namespace
}  // namespace quilo::archivio
