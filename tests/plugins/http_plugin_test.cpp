#include "shell/plugins/http_plugin.hpp"

#include "shell/plugins/http_redirect.hpp"

#include <gtest/gtest.h>

#include "plugins/loopback_server.hpp"
#include "plugins/plugin_call.hpp"
#include "shell/plugin_registry.hpp"
#include "support/test_shell.hpp"

namespace quilo::shell {
namespace {

using testing::HttpRequest;
using testing::HttpResponse;
using testing::PluginAnswer;

std::string encode(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', digits[c >> 4], digits[c & 15]};
    }
  }
  return out;
}

// Drives the plug-in's handlers with a scope that admits the loopback server,
// as the capability check would hand it over.
class HttpPluginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { register_http_plugin(); }

  PluginAnswer call(const std::string& command, CommandCall call_value) {
    auto handler = plugin_command("plugin:http|" + command);
    auto reply = std::make_shared<testing::ReplyRecorder>();
    call_value.name = "plugin:http|" + command;
    call_value.window_label = "main";
    call_value.reply = reply;
    PluginContext context{shell, scope.empty() ? std::vector{server.url("/*")} : scope, {}};
    handler(call_value, context);
    auto answer = reply->wait(std::chrono::seconds(60));
    return answer ? *answer : PluginAnswer{PluginAnswer::Kind::error, "no answer within the limit", {}};
  }
  // Starts a {rid} command without waiting for its answer.
  std::shared_ptr<testing::ReplyRecorder> pending(const std::string& command, const Json& rid) {
    auto reply = std::make_shared<testing::ReplyRecorder>();
    CommandCall value;
    value.payload = Json{{"rid", rid}};
    value.name = "plugin:http|" + command;
    value.reply = reply;
    PluginContext context{shell, {}, {}};
    plugin_command(value.name)(value, context);
    return reply;
  }
  PluginAnswer rid_call(const std::string& command, const Json& rid) {
    CommandCall value;
    value.payload = Json{{"rid", rid}};
    return call(command, std::move(value));
  }
  Json start(const std::string& method, const std::string& url, Bytes body = {},
             const Json& headers = Json::array()) {
    CommandCall value;
    value.payload = std::move(body);
    value.headers.add("x-method", method);
    value.headers.add("x-url", encode(url));
    value.headers.add("x-headers", encode(headers.dump()));
    auto started = call("fetch", std::move(value));
    EXPECT_EQ(started.kind, PluginAnswer::Kind::json) << started.text;
    return started.kind == PluginAnswer::Kind::json ? Json::parse(started.text)["rid"] : Json();
  }

  testing::TestShell shell;
  std::vector<std::string> scope;  // empty: the loopback server's URLs
  std::mutex seen_mutex;
  std::vector<HttpRequest> seen;
  std::condition_variable seen_changed;
  bool wait_seen(std::size_t count) {
    std::unique_lock lock(seen_mutex);
    return seen_changed.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() >= count; });
  }
  testing::LoopbackServer server{[this](const HttpRequest& request) {
    {
      std::lock_guard lock(seen_mutex);
      seen.push_back(request);
      seen_changed.notify_all();
    }
    return respond(request);
  }};
  std::function<HttpResponse(const HttpRequest&)> respond = [](const HttpRequest& request) {
    HttpResponse response;
    response.headers = {{"X-Method", request.method}, {"X-Got", std::to_string(request.body.size())}};
    response.body = request.body;
    return response;
  };
};

TEST_F(HttpPluginTest, MethodsAndStatusesAnswerAsTheServerGaveThem) {
  struct Case {
    const char* method;
    int status;
    const char* body;
  };
  const Case cases[] = {{"GET", 200, ""},        {"POST", 201, "posted"}, {"PUT", 200, "put"},
                        {"PATCH", 200, "patch"}, {"DELETE", 204, ""},     {"HEAD", 200, ""},
                        {"POST", 404, "x"},      {"GET", 500, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.status));
    respond = [&](const HttpRequest& request) {
      HttpResponse response;
      response.status = c.status;
      response.reason = "Reason " + std::to_string(c.status);
      response.headers = {{"X-Method", request.method}};
      if (c.status != 204 && request.method != "HEAD") response.body = request.body;
      return response;
    };
    std::string body_text = c.body;
    auto rid = start(c.method, server.url("/echo?q=1"), Bytes(body_text.begin(), body_text.end()));
    auto head = rid_call("fetch_send", rid);
    ASSERT_EQ(head.kind, PluginAnswer::Kind::json) << head.text;
    auto parsed = Json::parse(head.text);
    EXPECT_EQ(parsed["status"], c.status);
    EXPECT_EQ(parsed["statusText"], "Reason " + std::to_string(c.status));
    EXPECT_EQ(parsed["url"], server.url("/echo?q=1"));
    EXPECT_TRUE(std::ranges::count(parsed["headers"], Json::array({"X-Method", c.method})))
        << parsed["headers"];
    auto body = rid_call("fetch_read_body", rid);
    ASSERT_EQ(body.kind, PluginAnswer::Kind::bytes) << body.text;
    EXPECT_EQ(std::string(body.bytes.begin(), body.bytes.end()),
              std::string(c.method) == "HEAD" || c.status == 204 ? "" : body_text);
  }
}

TEST_F(HttpPluginTest, LargeBinaryBodiesBothWays) {
  constexpr std::size_t size = 52'428'800;
  Bytes upload(size);
  for (std::size_t i = 0; i < size; ++i) upload[i] = static_cast<std::uint8_t>((i * 7 + i / 65536) & 0xFF);
  auto expected = upload;
  auto rid = start("POST", server.url("/upload"), std::move(upload),
                   Json::array({Json::array({"Content-Type", "application/octet-stream"})}));
  auto head = rid_call("fetch_send", rid);
  ASSERT_EQ(head.kind, PluginAnswer::Kind::json) << head.text;
  EXPECT_EQ(Json::parse(head.text)["status"], 200);
  auto body = rid_call("fetch_read_body", rid);
  ASSERT_EQ(body.kind, PluginAnswer::Kind::bytes) << body.text;
  ASSERT_EQ(body.bytes.size(), size);
  EXPECT_TRUE(body.bytes == expected);
  std::lock_guard lock(seen_mutex);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body.size(), size);
  EXPECT_TRUE(std::equal(seen[0].body.begin(), seen[0].body.end(), expected.begin(),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
  EXPECT_EQ(seen[0].headers.at("content-type"), "application/octet-stream");
}

TEST_F(HttpPluginTest, HeadersTravelBothWaysAndUnsafeOnesAreRefused) {
  respond = [](const HttpRequest&) {
    HttpResponse response;
    response.headers = {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}, {"Content-Type", "application/json"}};
    response.body = "{}";
    return response;
  };
  auto rid =
      start("POST", server.url("/h"), Bytes{'{', '}'},
            Json::array({Json::array({"Authorization", "Bearer tok"}), Json::array({"x-quilo-module", "è"}),
                         Json::array({"Content-Type", "application/json"})}));
  auto head = Json::parse(rid_call("fetch_send", rid).text);
  EXPECT_EQ(head["headers"], Json::parse(R"([["Set-Cookie","a=1"],["Set-Cookie","b=2"],
    ["Content-Type","application/json"],["Content-Length","2"],["Connection","close"]])"));
  rid_call("fetch_read_body", rid);
  {
    std::lock_guard lock(seen_mutex);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].headers.at("authorization"), "Bearer tok");
    EXPECT_EQ(seen[0].headers.at("x-quilo-module"), "è");
    EXPECT_FALSE(seen[0].headers.contains("expect"));
  }

  struct Case {
    const char* name;
    Json headers;
    std::string error;
  };
  const Case refused[] = {
      {"line break in value", Json::array({Json::array({"X-A", "1\r\nX-Injected: 1"})}),
       "header X-A has an invalid name or value"},
      {"colon in name", Json::array({Json::array({"X:A", "1"})}), "header X:A has an invalid name or value"},
      {"not pairs", Json::array({"X-A"}), "argument x-headers must be a JSON list of [name, value] pairs"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    CommandCall value;
    value.payload = Bytes{};
    value.headers.add("x-url", encode(server.url("/h")));
    value.headers.add("x-headers", encode(c.headers.dump()));
    auto answer = call("fetch", std::move(value));
    EXPECT_EQ(answer.kind, PluginAnswer::Kind::error);
    EXPECT_EQ(answer.text, c.error);
  }
  std::lock_guard lock(seen_mutex);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(HttpPluginTest, CancelMidBodyRejectsTheWaitAndClosesTheConnection) {
  respond = [](const HttpRequest&) {
    HttpResponse response;
    response.body = std::string(4 * 1024 * 1024, 'b');
    response.stall_after = 1024 * 1024;
    return response;
  };
  auto rid = start("GET", server.url("/slow"));
  auto head = rid_call("fetch_send", rid);
  ASSERT_EQ(head.kind, PluginAnswer::Kind::json) << head.text;
  auto body = pending("fetch_read_body", rid);
  EXPECT_EQ(rid_call("fetch_cancel", rid).kind, PluginAnswer::Kind::json);
  auto answer = body->wait(std::chrono::seconds(10));
  ASSERT_TRUE(answer) << "the body wait was not ended by the cancel";
  EXPECT_EQ(answer->kind, PluginAnswer::Kind::error);
  EXPECT_EQ(answer->text, "Request cancelled");
  EXPECT_TRUE(server.wait_closed(1, std::chrono::seconds(10))) << "the cancelled connection stayed open";
  EXPECT_EQ(rid_call("fetch_read_body", rid).text, "no request with rid " + rid.dump());
}

TEST_F(HttpPluginTest, CancelBeforeTheHeadRejectsTheSend) {
  respond = [](const HttpRequest&) {
    HttpResponse response;
    response.body = "never sent";
    response.stall_after = 0;
    return response;
  };
  auto rid = start("GET", server.url("/stuck"));
  auto head = pending("fetch_send", rid);
  ASSERT_TRUE(wait_seen(1));
  EXPECT_EQ(rid_call("fetch_cancel", rid).kind, PluginAnswer::Kind::json);
  auto answer = head->wait(std::chrono::seconds(10));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->text, "Request cancelled");
  EXPECT_TRUE(server.wait_closed(1, std::chrono::seconds(10)));
}

// At exit the app stops the transfers still in flight; the process then ends
// cleanly even though a server never answered. Run in a child process, as the
// stop is for good.
TEST_F(HttpPluginTest, StoppingAtExitEndsTransfersInFlightAndRefusesNewOnes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        respond = [](const HttpRequest&) {
          HttpResponse response;
          response.body = "never sent";
          response.stall_after = 0;
          return response;
        };
        auto rid = start("GET", server.url("/stuck"));
        auto head = pending("fetch_send", rid);
        if (!wait_seen(1)) std::exit(2);
        if (!stop_http_transfers(std::chrono::seconds(20))) std::exit(3);
        auto answer = head->wait(std::chrono::seconds(1));
        if (!answer || answer->text != "Request cancelled") std::exit(4);
        CommandCall again;
        again.payload = Bytes{};
        again.headers.add("x-method", "GET");
        again.headers.add("x-url", encode(server.url("/later")));
        again.headers.add("x-headers", encode("[]"));
        auto refused = call("fetch", std::move(again));
        if (refused.text != "the HTTP client has stopped") {
          std::fprintf(stderr, "refused with: %s\n", refused.text.c_str());
          std::exit(5);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(HttpPluginTest, RedirectsFollowedAndNetworkFailuresReported) {
  respond = [this](const HttpRequest& request) {
    HttpResponse response;
    if (request.target == "/old") {
      response.status = 302;
      response.reason = "Found";
      response.headers = {{"Location", server.url("/new")}};
    } else {
      response.body = request.method;
    }
    return response;
  };
  auto rid = start("POST", server.url("/old"), Bytes{'x'});
  auto head = Json::parse(rid_call("fetch_send", rid).text);
  EXPECT_EQ(head["status"], 200);
  EXPECT_EQ(head["url"], server.url("/new"));
  auto body = rid_call("fetch_read_body", rid);
  EXPECT_EQ(std::string(body.bytes.begin(), body.bytes.end()), "GET");

  CommandCall value;
  value.payload = Bytes{};
  value.headers.add("x-url", encode("http://127.0.0.1:1/nothing"));
  auto handler = plugin_command("plugin:http|fetch");
  auto reply = std::make_shared<testing::ReplyRecorder>();
  value.reply = reply;
  PluginContext context{shell, {"http://127.0.0.1:1/*"}, {}};
  handler(value, context);
  auto started = reply->wait();
  ASSERT_TRUE(started);
  auto failed = rid_call("fetch_send", Json::parse(started->text)["rid"]);
  EXPECT_EQ(failed.kind, PluginAnswer::Kind::error);
  EXPECT_TRUE(failed.text.starts_with("error sending request for url (http://127.0.0.1:1/nothing): "))
      << failed.text;
}

// A hostile or simply huge response never sizes a buffer: bodies stop at the
// limit, announced or not, and the app stays up.
TEST_F(HttpPluginTest, BodiesOverTheLimitFailTheRequest) {
  constexpr std::size_t limit = 67'108'864;
  const auto over = std::make_shared<const std::string>(limit + 1, 'o');
  const auto at = std::make_shared<const std::string>(limit, 'a');
  struct Case {
    const char* name;
    std::function<HttpResponse()> response;
    bool head_fails;        // announced sizes fail before the head is answered
    std::size_t body_size;  // when the request succeeds
  };
  const Case cases[] = {
      {"announced size far above memory",
       [] {
         HttpResponse response;
         response.headers = {{"Content-Length", "100000000000000"}};
         response.body = "x";
         return response;
       },
       true, 0},
      {"announced one byte over",
       [&] {
         HttpResponse response;
         response.shared_body = over;
         return response;
       },
       true, 0},
      {"unannounced, one byte over",
       [&] {
         HttpResponse response;
         response.shared_body = over;
         response.close_delimited = true;
         return response;
       },
       false, 0},
      {"unannounced, exactly the limit",
       [&] {
         HttpResponse response;
         response.shared_body = at;
         response.close_delimited = true;
         return response;
       },
       false, limit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    respond = [&](const HttpRequest&) { return c.response(); };
    auto rid = start("GET", server.url("/big"));
    auto head = rid_call("fetch_send", rid);
    const std::string too_large = "error sending request for url (" + server.url("/big") +
                                  "): the response body is larger than 67108864 bytes";
    if (c.head_fails) {
      EXPECT_EQ(head.kind, PluginAnswer::Kind::error);
      EXPECT_EQ(head.text, too_large);
      EXPECT_EQ(rid_call("fetch_read_body", rid).text, too_large);
      continue;
    }
    ASSERT_EQ(head.kind, PluginAnswer::Kind::json) << head.text;
    auto body = rid_call("fetch_read_body", rid);
    if (c.body_size == 0) {
      EXPECT_EQ(body.kind, PluginAnswer::Kind::error);
      EXPECT_EQ(body.text, too_large);
    } else {
      ASSERT_EQ(body.kind, PluginAnswer::Kind::bytes) << body.text;
      EXPECT_EQ(body.bytes.size(), c.body_size);
    }
  }
}

// A request may ask for a lower limit: a body announced or received over it
// fails as one over the plug-in's own limit does, and the transfer stops there.
TEST_F(HttpPluginTest, ARequestsOwnBodyLimitStopsTheTransferAtIt) {
  const auto over = std::make_shared<const std::string>(5'000'000, 'o');
  struct Case {
    const char* name;
    bool announced;
    std::size_t size;
    bool head_fails;  // announced sizes fail before the head is answered
    bool body_fails;
  };
  const Case cases[] = {
      {"announced one byte over", true, 1001, true, true},
      {"announced at the limit", true, 1000, false, false},
      {"unannounced, megabytes over", false, 5'000'000, false, true},
      {"unannounced, exactly the limit", false, 1000, false, false},
  };
  const std::string too_large = "error sending request for url (" + server.url("/page") +
                                "): the response body is larger than 1000 bytes";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    respond = [&](const HttpRequest&) {
      HttpResponse response;
      response.shared_body = c.size == over->size() ? over : std::make_shared<const std::string>(c.size, 'b');
      response.close_delimited = !c.announced;
      return response;
    };
    CommandCall value;
    value.payload = Bytes{};
    value.headers.add("x-url", encode(server.url("/page")));
    value.headers.add("x-max-body", "1000");
    auto started = call("fetch", std::move(value));
    ASSERT_EQ(started.kind, PluginAnswer::Kind::json) << started.text;
    const auto rid = Json::parse(started.text)["rid"];
    auto head = rid_call("fetch_send", rid);
    EXPECT_EQ(head.kind, c.head_fails ? PluginAnswer::Kind::error : PluginAnswer::Kind::json) << head.text;
    auto body = rid_call("fetch_read_body", rid);
    if (c.body_fails) {
      EXPECT_EQ(body.kind, PluginAnswer::Kind::error);
      EXPECT_EQ(body.text, too_large);
    } else {
      ASSERT_EQ(body.kind, PluginAnswer::Kind::bytes) << body.text;
      EXPECT_EQ(body.bytes.size(), c.size);
    }
  }
  for (const char* refused : {"", "0", "-1", "1e3", "1000 ", "67108865", "99999999999999999999999"}) {
    SCOPED_TRACE(refused);
    CommandCall value;
    value.payload = Bytes{};
    value.headers.add("x-url", encode(server.url("/page")));
    value.headers.add("x-max-body", refused);
    auto started = call("fetch", std::move(value));
    EXPECT_EQ(started.kind, PluginAnswer::Kind::error);
    EXPECT_EQ(started.text, "argument x-max-body must be a number of bytes from 1 to 67108864");
  }
}

// Every hop of a redirect chain passes the scope test, and what the request
// carries to the next hop follows the status and whether the origin changes.
TEST_F(HttpPluginTest, RedirectsStayInScopeAndCarryOnlyWhatTheyMay) {
  std::mutex other_mutex;
  std::vector<HttpRequest> other_seen;
  testing::LoopbackServer other([&](const HttpRequest& request) {
    std::lock_guard lock(other_mutex);
    other_seen.push_back(request);
    HttpResponse response;
    response.body = request.method + " " + request.body;
    return response;
  });
  // "localhost:<other>" is in scope, "127.0.0.1:<other>" is not: a change of
  // host to an allowed place, and a hop to a disallowed one.
  const std::string allowed_other = "http://localhost:" + std::to_string(other.port());
  const std::string disallowed_other = other.url("");
  scope = {server.url("/*"), allowed_other + "/*"};

  struct Case {
    const char* name;
    const char* method;
    int status;
    std::string location;
    // What the final server saw; "" when the request must fail.
    const char* arrived_method;
    bool arrived_with_body;
    bool arrived_with_own_headers;  // Authorization and X-Custom
    bool arrived_with_content_type;
    const char* error_prefix = "";
  };
  const Case cases[] = {
      {"302 POST, same origin: a GET without body", "POST", 302, "/to", "GET", false, true, false},
      {"301 POST, same origin: a GET without body", "POST", 301, "/to", "GET", false, true, false},
      {"303 PUT, same origin: a GET without body", "PUT", 303, "/to", "GET", false, true, false},
      {"302 PUT keeps its method and body", "PUT", 302, "/to", "PUT", true, true, true},
      {"307 POST, same origin: the same request", "POST", 307, "/to", "POST", true, true, true},
      {"308 PATCH, same origin: the same request", "PATCH", 308, "/to", "PATCH", true, true, true},
      {"302 GET to another allowed host drops the page's headers", "GET", 302, allowed_other + "/to", "GET",
       false, false, false},
      {"307 POST to another allowed host keeps only the body and its type", "POST", 307,
       allowed_other + "/to", "POST", true, false, true},
      {"302 GET to a disallowed port", "GET", 302, disallowed_other + "/to", "", false, false, false,
       "url not allowed on the configured scope: "},
      {"307 POST to a disallowed port never sends the body", "POST", 307, disallowed_other + "/to", "", false,
       false, false, "url not allowed on the configured scope: "},
      {"302 to a disallowed host name", "GET", 302, "http://invalid.test/to", "", false, false, false,
       "url not allowed on the configured scope: http://invalid.test/to"},
      {"endless chain", "GET", 302, "/from", "", false, false, false, "error sending request for url ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    respond = [&](const HttpRequest& request) {
      HttpResponse response;
      if (request.target == "/from") {
        response.status = c.status;
        response.reason = "Moved";
        response.headers = {{"Location", c.location}};
        response.body = "moved";
      } else {
        response.body = request.method + " " + request.body;
      }
      return response;
    };
    {
      std::lock_guard lock(seen_mutex);
      seen.clear();
    }
    {
      std::lock_guard lock(other_mutex);
      other_seen.clear();
    }
    const std::string payload = "payload";
    const bool has_body = std::string(c.method) != "GET";
    auto rid =
        start(c.method, server.url("/from"), has_body ? Bytes(payload.begin(), payload.end()) : Bytes{},
              Json::array({Json::array({"Authorization", "Bearer secret"}), Json::array({"X-Custom", "mine"}),
                           Json::array({"Content-Type", "text/plain"})}));
    auto head = rid_call("fetch_send", rid);
    if (std::string(c.arrived_method).empty()) {
      EXPECT_EQ(head.kind, PluginAnswer::Kind::error);
      EXPECT_TRUE(head.text.starts_with(c.error_prefix)) << head.text;
      std::lock_guard lock(other_mutex);
      EXPECT_TRUE(other_seen.empty()) << "a disallowed host was reached";
      continue;
    }
    ASSERT_EQ(head.kind, PluginAnswer::Kind::json) << head.text;
    EXPECT_EQ(Json::parse(head.text)["status"], 200);
    auto body = rid_call("fetch_read_body", rid);
    EXPECT_EQ(std::string(body.bytes.begin(), body.bytes.end()),
              std::string(c.arrived_method) + " " + (c.arrived_with_body ? payload : ""));
    const bool to_other = c.location.starts_with(allowed_other);
    HttpRequest arrived;
    if (to_other) {
      std::lock_guard lock(other_mutex);
      ASSERT_EQ(other_seen.size(), 1u);
      arrived = other_seen[0];
    } else {
      std::lock_guard lock(seen_mutex);
      ASSERT_EQ(seen.size(), 2u);
      arrived = seen[1];
    }
    EXPECT_EQ(Json::parse(head.text)["url"], to_other ? allowed_other + "/to" : server.url("/to"));
    EXPECT_EQ(arrived.method, c.arrived_method);
    EXPECT_EQ(arrived.headers.contains("authorization"), c.arrived_with_own_headers);
    EXPECT_EQ(arrived.headers.contains("x-custom"), c.arrived_with_own_headers);
    EXPECT_EQ(arrived.headers.contains("content-type") && arrived.headers.at("content-type") == "text/plain",
              c.arrived_with_content_type);
  }
  std::lock_guard lock(seen_mutex);
  EXPECT_EQ(seen.size(), 21u) << "the endless chain is followed 20 times, then fails";
}

// The same rules on the app's own scope, where https hops cannot be served
// locally: a secure origin may not hand a request to a plain-http host.
TEST(HttpRedirect, NextHopOnTheAppScope) {
  const std::vector<std::string> app_scope = {"https://*", "http://localhost:8787/*"};
  const HeaderList page_headers = {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}};
  struct Case {
    const char* name;
    const char* from;
    const char* method;
    long status;
    const char* to;
    const char* error;  // null: followed
    const char* method_after;
    bool headers_kept;
  };
  const Case cases[] = {
      {"https to plain http", "https://api.test/v1", "GET", 302, "http://evil.test/x",
       "url not allowed on the configured scope: http://evil.test/x", nullptr, false},
      {"https to the local port", "https://api.test/v1", "GET", 302, "http://localhost:8787/x", nullptr,
       "GET", false},
      {"local port to plain http elsewhere", "http://localhost:8787/a", "POST", 307, "http://evil.test/x",
       "url not allowed on the configured scope: http://evil.test/x", nullptr, false},
      {"local port to another local port", "http://localhost:8787/a", "GET", 302, "http://localhost:8788/a",
       "url not allowed on the configured scope: http://localhost:8788/a", nullptr, false},
      {"https to another https host", "https://api.test/v1", "POST", 308, "https://other.test/v1", nullptr,
       "POST", false},
      {"https, same host, other port", "https://api.test/v1", "GET", 302, "https://api.test:444/v1", nullptr,
       "GET", false},
      {"https, same origin, host spelled in capitals", "https://api.test/v1", "GET", 302,
       "https://API.test:443/v2", nullptr, "GET", true},
      {"HEAD stays HEAD on 303", "https://api.test/v1", "HEAD", 303, "https://api.test/v2", nullptr, "HEAD",
       true},
      {"not a web address", "https://api.test/v1", "GET", 302, "mailto:someone@invalid.test",
       "invalid url mailto:someone@invalid.test", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Hop current{c.method, c.from, page_headers, true};
    auto next = next_hop(current, c.status, c.to, app_scope);
    if (c.error) {
      ASSERT_FALSE(next);
      EXPECT_EQ(next.error(), c.error);
      continue;
    }
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->method, c.method_after);
    const bool authorization_kept = std::ranges::count(next->headers, page_headers[0]) == 1;
    EXPECT_EQ(authorization_kept, c.headers_kept);
  }
}

TEST(HttpScope, RefusesUrlsOutsideTheConfiguredScope) {
  register_http_plugin();
  testing::TestShell shell;
  struct Case {
    const char* url;
    bool admitted;
  };
  const Case cases[] = {
      {"http://example.test/api", false},
      {"http://localhost:8788/v1", false},
      {"http://localhost:8787@evil.test/", false},
      {"file:///etc/passwd", false},
      {"ftp://localhost:8787/x", false},
      {"http://localhost:8787/v1/me", true},
      {"HTTP://LOCALHOST:8787/v1", true},
      {"http://LocalHost:8787/v1", true},
      {"https://invalid.test/x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    CommandCall value;
    value.payload = Bytes{};
    value.headers.add("x-url", encode(c.url));
    auto answer = testing::call_plugin(shell, "plugin:http|fetch", std::move(value));
    if (c.admitted) {
      ASSERT_EQ(answer.kind, PluginAnswer::Kind::json) << answer.text;
      testing::call_plugin(shell, "plugin:http|fetch_cancel", Json{{"rid", Json::parse(answer.text)["rid"]}});
    } else {
      EXPECT_EQ(answer.text, std::string("url not allowed on the configured scope: ") + c.url);
    }
  }
  auto from_sign_in = testing::call_plugin(shell, "plugin:http|fetch", Json::object(), "sign-in-1");
  EXPECT_EQ(from_sign_in.text, "plugin:http|fetch not allowed on window \"sign-in-1\"");
}

}  // namespace
}  // namespace quilo::shell
