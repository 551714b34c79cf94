// The review browser's pure rules: quoting in error texts, the port file,
// the translation preference and the profile lock's owner.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "browser/holders.hpp"
#include "browser/port_file.hpp"
#include "browser/profile.hpp"
#include "common/quoted.hpp"

namespace quilo::browser {
namespace {

TEST(Quoted, EscapesWhatDoesNotPrintOnItsOwn) {
  // Some literals are split before the b because a \x escape takes every hex digit that follows:
  // "\x8Bb" would be one escape. The text with a NUL is given its length, since a plain C string
  // would end at the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"abc", R"("abc")"},
      {"", R"("")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\t\r\n", R"("\t\r\n")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"\x01\x1f", R"("\u{1}\u{1f}")"},
      {"\x7f", R"("\u{7f}")"},
      {"e\xCC\x81", R"("e\u{301}")"},  // combining acute accent
      {"a\xE2\x80\x8B"
       "b",
       R"("a\u{200b}b")"},  // zero-width space (format)
      {"a\xC2\xA0"
       "b",
       R"("a\u{a0}b")"},  // no-break space
      {"citt\xC3\xA0 \xE6\x97\xA5", "\"citt\xC3\xA0 \xE6\x97\xA5\""},
      {"a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},  // not UTF-8: U+FFFD
      {"site-1", R"("site-1")"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(quoted_literal(text), expected) << text;
}

TEST(PortFile, ReadsPortAndEndpointPath) {
  // An empty expected means the whole text is refused, not that one of its two parts is missing.
  struct Case {
    std::string text;
    std::optional<std::pair<std::uint16_t, std::string>> expected;
  };
  const std::string path = "/devtools/browser/6c1f-44ab";
  // Blanks around either line are dropped, a leading plus is accepted and lines after the second
  // are ignored. The port must fit 16 bits: 65535 passes, while 65536 is refused instead of
  // wrapping to 0. The path must start with the whole of /devtools/browser/, but nothing has to
  // follow it.
  const Case cases[] = {
      {"9222\n" + path + "\n", std::pair{std::uint16_t{9222}, path}},
      {"9222\n" + path, std::pair{std::uint16_t{9222}, path}},
      {"  9222 \r\n  " + path + " \r\n", std::pair{std::uint16_t{9222}, path}},
      {"+9222\n" + path, std::pair{std::uint16_t{9222}, path}},
      {"0\n" + path, std::pair{std::uint16_t{0}, path}},
      {"65535\n" + path + "\nextra\nlines", std::pair{std::uint16_t{65535}, path}},
      {"9222\n/devtools/browser/", std::pair{std::uint16_t{9222}, std::string("/devtools/browser/")}},
      {"65536\n" + path, std::nullopt},
      {"-1\n" + path, std::nullopt},
      {"\n" + path, std::nullopt},
      {"+\n" + path, std::nullopt},
      {"92 22\n" + path, std::nullopt},
      {"9222", std::nullopt},
      {"9222\n", std::nullopt},
      {"9222\n/devtools/page/abc", std::nullopt},
      {"9222\n/devtools/brows", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = parse_port_file(c.text);
    // Stops here on a mismatch, so that c.expected is not read below when it is empty.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->port, c.expected->first);
      EXPECT_EQ(got->path, c.expected->second);
    }
  }
}

TEST(TranslateOff, RewritesOnlyWhatIsNeeded) {
  // On the left nullopt means there is no preferences text yet; on the right it means there is
  // nothing to write. A rewrite keeps the other members, x inside translate included, and puts
  // keys in sorted order, so b, a comes back as a, b. A translate that is not an object is
  // replaced. Text that already says false, or that is not a JSON object, gives no rewrite.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, R"({"translate":{"enabled":false}})"},
      {"{}", R"({"translate":{"enabled":false}})"},
      {R"({"b":1,"a":{"z":1,"y":2},"translate":{"x":true}})",
       R"({"a":{"y":2,"z":1},"b":1,"translate":{"enabled":false,"x":true}})"},
      {R"({"translate":true})", R"({"translate":{"enabled":false}})"},
      {R"({"translate":{"enabled":true}})", R"({"translate":{"enabled":false}})"},
      {R"({"translate":{"enabled":"no"}})", R"({"translate":{"enabled":false}})"},
      {R"({"translate":{"enabled":false},"b":1})", std::nullopt},
      {"[1,2]", std::nullopt},
      {"not json", std::nullopt},
      {"{\"name\":\"\xFF\"}", std::nullopt},  // not UTF-8: left alone
      {"", std::nullopt},
  };
  for (const auto& [existing, expected] : cases) {
    EXPECT_EQ(translate_off(existing), expected) << existing.value_or("<missing>");
  }
}

TEST(LockPid, TakesThePidOfALockMadeOnThisMachine) {
  // The target is the host name, a hyphen and the pid, and the host must match in full. The pid
  // must fit 32 bits: 4294967295 is taken, 4294967296 is not.
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"box-4242", 4242u},
      {"my-box-4242", std::nullopt},  // host "my-box" is not this machine
      {"box-+17", 17u},
      {"box-", std::nullopt},
      {"box-abc", std::nullopt},
      {"box-4294967295", 4294967295u},
      {"box-4294967296", std::nullopt},
      {"4242", std::nullopt},
      {"other-4242", std::nullopt},
  };
  for (const auto& [target, expected] : cases) EXPECT_EQ(lock_pid(target, "box"), expected) << target;
  // The target refused above is accepted once the host itself is "my-box", so hyphens inside a
  // host name must not confuse the split.
  EXPECT_EQ(lock_pid("my-box-4242", "my-box"), 4242u);
}

TEST(Alive, NonexistentAndGroupIdsAreNotAlive) {
  EXPECT_TRUE(alive(static_cast<std::uint32_t>(::getpid())));
  // To kill(), pid 0 means the caller's own process group, so a plain probe with signal 0 would
  // succeed.
  EXPECT_FALSE(alive(0));
  EXPECT_FALSE(alive(4194304 + 1));  // above the kernel's largest pid
  // As a signed pid_t this is -1, which kill() takes as every process it may signal.
  EXPECT_FALSE(alive(4294967295u));
}

}  // namespace
}  // namespace quilo::browser
