// What the call page may load: the app's own origin from the embedded front
// end (the real table of this build), other addresses only as the security
// policy allows, everything else failed.
#include <gtest/gtest.h>

#include "app_context.hpp"
#include "call_window/base64.hpp"
#include "call_window/interception.hpp"

namespace quilo::call_window {
namespace {

// Hands paused browser requests, shaped like the DevTools protocol's Fetch events, to
// answer_request and checks the command it picks: serve the request from the embedded front end,
// let it go on to the network, or fail it. paused builds the event and header_value reads a header
// back out of a served reply. The tests give "top" as the page's own frame id, so an event whose
// frameId differs stands for a document inside a frame. Bodies travel as base64, which is why the
// codec is tested here too.
Json paused(std::string url, std::string type, std::string frame = "top") {
  return Json{{"frameId", frame},
              {"request", {{"method", "GET"}, {"url", url}}},
              {"requestId", "r1"},
              {"resourceType", type}};
}

// Returns the first exact, case-sensitive match, and nothing when the header is absent, so a test
// can tell a missing header from an empty one. Use it on a fulfilled answer only: operator[] on a
// const Json needs the key to be there.
std::optional<std::string> header_value(const Json& params, std::string_view name) {
  for (const auto& entry : params["responseHeaders"]) {
    if (entry["name"] == name) return entry["value"].get<std::string>();
  }
  return std::nullopt;
}

// The look-alike row begins with the app's whole host name, so matching the origin as a mere text
// prefix would wrongly serve it from the app's own files.
TEST(Interception, TableOfRequests) {
  struct Case {
    const char* name;
    std::string url;
    std::string type;
    std::string frame;
    std::string method;
    int status;  // for fulfilled requests
  } cases[] = {
      {"the call page", "https://call.quilo.invalid/call?id=1&mode=audio", "Document", "top",
       "Fetch.fulfillRequest", 200},
      {"the start page", "https://call.quilo.invalid/", "Document", "top", "Fetch.fulfillRequest", 200},
      {"the origin alone", "https://call.quilo.invalid", "Document", "top", "Fetch.fulfillRequest", 200},
      {"a front-end file", "https://call.quilo.invalid/_app/version.json", "Fetch", "top",
       "Fetch.fulfillRequest", 200},
      {"an unknown path", "https://call.quilo.invalid/no/such/route", "Document", "top",
       "Fetch.fulfillRequest", 404},
      {"an unknown file", "https://call.quilo.invalid/_app/missing.js", "Script", "top",
       "Fetch.fulfillRequest", 404},
      {"a look-alike host", "https://call.quilo.invalid.example.test/call", "Script", "top",
       "Fetch.failRequest", 0},
      {"another origin's page on top", "https://example.test/", "Document", "top", "Fetch.failRequest", 0},
      {"another origin's script", "https://example.test/x.js", "Script", "top", "Fetch.failRequest", 0},
      {"file on top", "file:///etc/passwd", "Document", "top", "Fetch.failRequest", 0},
      {"file in a frame", "file:///etc/passwd", "Document", "child", "Fetch.failRequest", 0},
      {"file as an image", "file:///etc/passwd", "Image", "top", "Fetch.failRequest", 0},
      {"an https image (img-src https:)", "https://example.test/a.png", "Image", "top",
       "Fetch.continueRequest", 0},
      {"an http image", "http://example.test/a.png", "Image", "top", "Fetch.failRequest", 0},
      {"an https frame (frame-src https:)", "https://example.test/", "Document", "child",
       "Fetch.continueRequest", 0},
      {"the font host", "https://fonts.gstatic.com/s/a.woff2", "Font", "top", "Fetch.continueRequest", 0},
      {"another font host", "https://fonts.example.test/a.woff2", "Font", "top", "Fetch.failRequest", 0},
      {"a fetch to a product subdomain", "https://api.quilo.app/x", "Fetch", "top", "Fetch.continueRequest",
       0},
      {"a fetch to the bare product domain", "https://quilo.app/x", "Fetch", "top", "Fetch.failRequest", 0},
      {"a fetch to another host", "https://example.test/x", "XHR", "top", "Fetch.failRequest", 0},
      {"a fetch on another port", "https://api.quilo.app:8443/x", "Fetch", "top", "Fetch.failRequest", 0},
      {"no address at all", "", "Other", "top", "Fetch.failRequest", 0},
  };
  for (const auto& c : cases) {
    const Answer answer = answer_request(paused(c.url, c.type, c.frame), "top", shell::assets::serve,
                                         app_context::csp_directives);
    EXPECT_EQ(answer.method, c.method) << c.name;
    EXPECT_EQ(answer.params["requestId"], "r1") << c.name;
    if (answer.method == "Fetch.failRequest") {
      EXPECT_EQ(answer.params["errorReason"], "BlockedByClient") << c.name;
    }
    // Status and body belong to fulfilled answers alone. An unknown path on the app's own origin
    // is one of these: it gets a 404 with a decodable body, not a failed request.
    if (answer.method != "Fetch.fulfillRequest") continue;
    EXPECT_EQ(answer.params["responseCode"], c.status) << c.name;
    ASSERT_TRUE(from_base64(answer.params["body"].get<std::string>())) << c.name;
  }
}

TEST(Interception, PagesCarryTheWebviewsPolicyAndTheirOwnType) {
  const auto served = shell::assets::serve("/call");
  ASSERT_TRUE(served);
  // The request has a query and the direct lookup above has none; both must give the same policy
  // and bytes.
  const Answer page = answer_request(paused("https://call.quilo.invalid/call?id=1", "Document"), "top",
                                     shell::assets::serve, app_context::csp_directives);
  EXPECT_EQ(header_value(page.params, "Content-Security-Policy"), served->policy);
  EXPECT_EQ(header_value(page.params, "Content-Type"), "text/html");
  const std::string body = *from_base64(page.params["body"].get<std::string>());
  EXPECT_EQ(body, std::string(served->body.begin(), served->body.end()));

  const Answer file = answer_request(paused("https://call.quilo.invalid/_app/version.json", "Fetch"), "top",
                                     shell::assets::serve, app_context::csp_directives);
  // Comparing with nullopt demands that the header is missing altogether, not merely empty.
  EXPECT_EQ(header_value(file.params, "Content-Security-Policy"), std::nullopt);
  EXPECT_EQ(header_value(file.params, "Content-Type"), "application/json");
}

TEST(Base64, RoundTripsAndRefusesWhatIsNotBase64) {
  // Lengths 0 to 4 cover each padding case. The last string starts with a zero byte, so its length
  // is given; without it the literal would be read as empty.
  for (std::string bytes : {std::string(), std::string("a"), std::string("ab"), std::string("abc"),
                            std::string("\0\xff\x10\x80", 4)}) {
    EXPECT_EQ(from_base64(to_base64(bytes)), bytes);
  }
  // Two bytes are 16 bits, cut into 011000, 010110 and 0010 filled up with 00: values 24, 22 and
  // 8, or Y, W and I, then one "=" to complete the group of four.
  EXPECT_EQ(to_base64("ab"), "YWI=");
  // In order: padding missing, padding before the end, a lone character (6 bits, less than a
  // byte), a trailing newline, a leading space, a character outside the alphabet, and padding in
  // front.
  for (const char* bad : {"YWI", "YW=I", "Y===", "YWI=\n", " YWI=", "YW*=", "=YWI"}) {
    EXPECT_EQ(from_base64(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace quilo::call_window
