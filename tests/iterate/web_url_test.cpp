// Which addresses a review may open: the URL Standard's reading of scheme and
// host decides, so spellings of this computer are admitted for http and
// every other host, private networks included, is refused.
#include <gtest/gtest.h>

#include <string>

#include "iterate/web_url.hpp"

namespace quilo::iterate {
namespace {

enum class Verdict { allowed, only_https, not_an_address };

struct AddressCase {
  std::string address;
  Verdict verdict;
};

class WebUrl : public ::testing::TestWithParam<AddressCase> {};

TEST_P(WebUrl, Decides) {
  const auto& [address, verdict] = GetParam();
  const auto result = web_url(address);
  switch (verdict) {
    case Verdict::allowed:
      EXPECT_TRUE(result.has_value()) << result.error();
      break;
    case Verdict::only_https:
      ASSERT_FALSE(result.has_value());
      EXPECT_TRUE(result.error().starts_with(
          "Only https pages open for a review, or http on this computer (localhost), not \""))
          << result.error();
      break;
    case Verdict::not_an_address:
      ASSERT_FALSE(result.has_value());
      EXPECT_TRUE(result.error().starts_with("Not a web address: \"")) << result.error();
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Https, WebUrl,
                         ::testing::Values(AddressCase{"https://example.com", Verdict::allowed},
                                           AddressCase{"https://example.com/a/b?q=1#top", Verdict::allowed},
                                           AddressCase{"HTTPS://EXAMPLE.COM", Verdict::allowed},
                                           AddressCase{"https://192.168.1.10:8443/", Verdict::allowed},
                                           AddressCase{"https://bücher.example/", Verdict::allowed},
                                           AddressCase{"https:example.com", Verdict::allowed},
                                           AddressCase{"  https://example.com/\n", Verdict::allowed}));

INSTANTIATE_TEST_SUITE_P(ThisComputer, WebUrl,
                         ::testing::Values(AddressCase{"http://localhost", Verdict::allowed},
                                           AddressCase{"http://localhost:5173/shop?x=1", Verdict::allowed},
                                           AddressCase{"HTTP://LOCALHOST/", Verdict::allowed},
                                           AddressCase{"http://127.0.0.1:8080", Verdict::allowed},
                                           AddressCase{"http://[::1]:3000/", Verdict::allowed},
                                           AddressCase{"http://[0:0:0:0:0:0:0:1]/", Verdict::allowed},
                                           AddressCase{"http://[0000::0001]/", Verdict::allowed},
                                           AddressCase{"http://127.1/", Verdict::allowed},
                                           AddressCase{"http://0x7f.0.0.1/", Verdict::allowed},
                                           AddressCase{"http://0177.0.0.1/", Verdict::allowed},
                                           AddressCase{"http://2130706433/", Verdict::allowed},
                                           AddressCase{"http://127.0.0.1./", Verdict::allowed},
                                           AddressCase{"http://%6C%6f%63%61%6c%68%6f%73%74/",
                                                       Verdict::allowed},
                                           AddressCase{"http:localhost/", Verdict::allowed},
                                           AddressCase{"http:\\\\localhost\\page", Verdict::allowed},
                                           AddressCase{"http://user:secret@localhost/", Verdict::allowed},
                                           AddressCase{"http://local\thost/", Verdict::allowed}));

INSTANTIATE_TEST_SUITE_P(OtherHostsAndSchemes, WebUrl,
                         ::testing::Values(AddressCase{"http://example.com", Verdict::only_https},
                                           AddressCase{"http://192.168.1.10/", Verdict::only_https},
                                           AddressCase{"http://10.0.0.1:3000", Verdict::only_https},
                                           AddressCase{"http://172.16.0.5/", Verdict::only_https},
                                           AddressCase{"http://0.0.0.0:3000/", Verdict::only_https},
                                           AddressCase{"http://0/", Verdict::only_https},
                                           AddressCase{"http://[::]/", Verdict::only_https},
                                           AddressCase{"http://[::ffff:127.0.0.1]/", Verdict::only_https},
                                           AddressCase{"http://127.0.0.2/", Verdict::only_https},
                                           AddressCase{"http://localhost./", Verdict::only_https},
                                           AddressCase{"http://localhost.example.com/", Verdict::only_https},
                                           AddressCase{"http://localhost@evil.example/", Verdict::only_https},
                                           AddressCase{"ws://localhost/", Verdict::only_https},
                                           AddressCase{"ftp://localhost/", Verdict::only_https},
                                           AddressCase{"file:///etc/passwd", Verdict::only_https},
                                           AddressCase{"about:blank", Verdict::only_https},
                                           AddressCase{"javascript:alert(1)", Verdict::only_https},
                                           AddressCase{"data:text/html,<p>hi</p>", Verdict::only_https}));

INSTANTIATE_TEST_SUITE_P(NotAddresses, WebUrl,
                         ::testing::Values(AddressCase{"example", Verdict::not_an_address},
                                           AddressCase{"", Verdict::not_an_address},
                                           AddressCase{"   ", Verdict::not_an_address},
                                           AddressCase{"//example.com/", Verdict::not_an_address},
                                           AddressCase{"1http://example.com/", Verdict::not_an_address},
                                           AddressCase{"https://", Verdict::not_an_address},
                                           AddressCase{"https://exa mple.com/", Verdict::not_an_address},
                                           AddressCase{"https://a%zz.example/", Verdict::not_an_address},
                                           AddressCase{"http://localhost:65536/", Verdict::not_an_address},
                                           AddressCase{"http://localhost:80a/", Verdict::not_an_address},
                                           AddressCase{"http://[::1/", Verdict::not_an_address},
                                           AddressCase{"http://[::1::2]/", Verdict::not_an_address},
                                           AddressCase{"http://1.2.3.4.5/", Verdict::not_an_address},
                                           AddressCase{"http://256.0.0.1/", Verdict::not_an_address},
                                           AddressCase{"http://0x100000000/", Verdict::not_an_address},
                                           AddressCase{"http://1.2.3.09/", Verdict::not_an_address},
                                           AddressCase{"http://user@/", Verdict::not_an_address}));

TEST(WebUrlText, QuotesTheAddressAsGiven) {
  EXPECT_EQ(web_url("example").error(), "Not a web address: \"example\"");
  EXPECT_EQ(web_url("http://example.com/\"x\\").error(),
            "Only https pages open for a review, or http on this computer (localhost), not "
            "\"http://example.com/\\\"x\\\\\"");
  // The text is quoted as passed, before tabs and newlines are dropped.
  EXPECT_EQ(web_url("ex\tample").error(), "Not a web address: \"ex\\tample\"");
}

TEST(ParseAddress, WritesHostsAsTheStandardDoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://0x7f.1/", "127.0.0.1"},
      {"http://4294967295/", "255.255.255.255"},
      {"http://[1:0:0:2:0:0:0:3]/", "[1:0:0:2::3]"},
      {"http://[::ffff:192.168.0.1]/", "[::ffff:c0a8:1]"},
      {"http://[1:0::]/", "[1::]"},
      {"http://ExAmple.COM/", "example.com"},
      {"http://example.com.:80/", "example.com."},
  };
  for (const auto& [address, host] : cases) {
    auto parsed = parse_address(address);
    ASSERT_TRUE(parsed) << address;
    EXPECT_EQ(parsed->host, host) << address;
  }
  auto about = parse_address("about:blank");
  ASSERT_TRUE(about);
  EXPECT_EQ(about->scheme, "about");
  EXPECT_FALSE(about->host);
}

TEST(WatchedHost, OnlyParsedHttpAndHttps) {
  EXPECT_TRUE(watched_host("https://cdn.example/app.js?v=2"));
  EXPECT_TRUE(watched_host("http://192.168.0.4/x"));
  for (const char* other : {"data:image/png;base64,AAAA", "blob:https://example.com/1234", "",
                            "ws://example.com/", "chrome-extension://abc/x.js", "https://"}) {
    EXPECT_FALSE(watched_host(other)) << other;
  }
}

}  // namespace
}  // namespace quilo::iterate
