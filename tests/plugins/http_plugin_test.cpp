#include "shell/plugins/http_plugin.hpp"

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
    PluginContext context{shell, {"http://127.0.0.1:" + std::to_string(server.port()) + "/*"}, {}};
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
