// The two filters between the browser's events and the front end.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "iterate/page_events.hpp"

namespace quilo::iterate {
namespace {

// One row of the table below: a label for the failure message, the event as JSON text, and whether
// it should get through.
struct ForwardCase {
  const char* what;
  const char* event;
  bool forwarded;
};

// The subframe rows fix how a frame is judged: having a parentId key is enough to hold the event
// back, even when its value is null, while a navigation with no frame at all still passes. The
// last three rows are malformed events, which must give false and not throw.
TEST(Forwarded, PassesOnlyWhatTheReviewReads) {
  const ForwardCase cases[] = {
      {"closing message", R"({"method":"closed"})", true},
      {"top frame navigated",
       R"({"method":"Page.frameNavigated","params":{"frame":{"id":"1","url":"https://a"}}})", true},
      {"navigation without a frame", R"({"method":"Page.frameNavigated","params":{}})", true},
      {"subframe navigated", R"({"method":"Page.frameNavigated","params":{"frame":{"parentId":"1"}}})",
       false},
      {"subframe with a null parent",
       R"({"method":"Page.frameNavigated","params":{"frame":{"parentId":null}}})", false},
      {"overlay binding",
       R"({"method":"Runtime.bindingCalled","params":{"name":"__quiloReview","payload":"{}"}})", true},
      {"another binding", R"({"method":"Runtime.bindingCalled","params":{"name":"__other"}})", false},
      {"exception", R"({"method":"Runtime.exceptionThrown","params":{}})", true},
      {"console error", R"({"method":"Runtime.consoleAPICalled","params":{"type":"error"}})", true},
      {"console warning", R"({"method":"Runtime.consoleAPICalled","params":{"type":"warning"}})", false},
      {"console log", R"({"method":"Runtime.consoleAPICalled","params":{"type":"log"}})", false},
      {"own page detached", R"({"method":"Target.detachedFromTarget","params":{"sessionId":"S1"}})", true},
      {"other page detached", R"({"method":"Target.detachedFromTarget","params":{"sessionId":"S2"}})", false},
      {"network event", R"({"method":"Network.requestWillBeSent","params":{}})", false},
      {"method not text", R"({"method":5})", false},
      {"no method", R"({"params":{}})", false},
      {"not an object", R"([1,2])", false},
  };
  for (const auto& c : cases) {
    // "S1" stands for the session of the reviewed page, so the detach row naming S1 passes and the
    // one naming S2 does not.
    EXPECT_EQ(forwarded(Json::parse(c.event), "S1"), c.forwarded) << c.what;
  }
}

// These builders make the browser's network events with just the fields the tests need. The
// request id ties a later finish or failure to the address given here.
Json sent(const std::string& id, const std::string& url) {
  return Json{{"method", "Network.requestWillBeSent"},
              {"params", {{"requestId", id}, {"request", {{"url", url}}}}}};
}
Json finished(const std::string& id) {
  return Json{{"method", "Network.loadingFinished"}, {"params", {{"requestId", id}}}};
}
// The id is set after the extra fields are copied in, so it holds whatever `extra` carries. The
// extras are errorText or canceled.
Json load_failed(const std::string& id, Json extra = Json::object()) {
  Json params = extra;
  params["requestId"] = id;
  return Json{{"method", "Network.loadingFailed"}, {"params", params}};
}
// The id is fixed at "r", so a test that also wants a tracked request must send it under "r". The
// status is a Json so that rows can pass a float or a text.
Json response(const std::string& url, Json status) {
  return Json{{"method", "Network.responseReceived"},
              {"params", {{"requestId", "r"}, {"response", {{"url", url}, {"status", status}}}}}};
}
// The expected result, not an input: a made-up Network.failed event in one shape for both kinds of
// failure. A failed load carries an error text and status 0, a bad status an empty error and the
// number.
Json failure(const std::string& error, std::uint64_t status, const std::string& url) {
  return Json{{"method", "Network.failed"}, {"params", {{"error", error}, {"status", status}, {"url", url}}}};
}

// A sequence of events for one table, where the earlier ones set up what the last one finds.
struct RequestCase {
  const char* what;
  std::vector<Json> events;
  std::optional<Json> last;  // what the last event produces
};

// A failed load names only its id, so its address must come from an earlier request. A cancel or a
// finish drops that entry, which is why a later failure gives nothing. A second request under one
// id overwrites the first, as in a redirect: the failure then names /new, with ?x cut. Statuses
// count from 400 and only as integers: 399, 404.0 and "404" give nothing.
TEST(FailedRequest, TurnsFailuresIntoOneEvent) {
  const RequestCase cases[] = {
      {"failed load with its text",
       {sent("1", "https://shop.example/a.js?v=1#x"), load_failed("1", {{"errorText", "net::ERR_FAILED"}})},
       failure("net::ERR_FAILED", 0, "https://shop.example/a.js")},
      {"failed load without a text",
       {sent("1", "https://shop.example/a.js"), load_failed("1")},
       failure("failed", 0, "https://shop.example/a.js")},
      {"cancelled load",
       {sent("1", "https://shop.example/a.js"), load_failed("1", {{"canceled", true}})},
       std::nullopt},
      {"second failure after a cancel",
       {sent("1", "https://shop.example/a.js"), load_failed("1", {{"canceled", true}}), load_failed("1")},
       std::nullopt},
      {"finished then failed",
       {sent("1", "https://shop.example/a.js"), finished("1"), load_failed("1")},
       std::nullopt},
      {"never tracked", {load_failed("9")}, std::nullopt},
      {"data address is not tracked", {sent("1", "data:text/plain,x"), load_failed("1")}, std::nullopt},
      {"redirect replaces the address",
       {sent("1", "https://a.example/old"), sent("1", "https://a.example/new?x"), load_failed("1")},
       failure("failed", 0, "https://a.example/new")},
      {"request without an id",
       {Json{{"method", "Network.requestWillBeSent"},
             {"params", {{"request", {{"url", "https://a.example/"}}}}}},
        Json{{"method", "Network.loadingFailed"}, {"params", Json::object()}}},
       failure("failed", 0, "https://a.example/")},
      {"status 404", {response("https://a.example/p?q=1", 404)}, failure("", 404, "https://a.example/p")},
      {"fragment before query",
       {response("https://a.example/p#f?q", 500)},
       failure("", 500, "https://a.example/p")},
      {"status 399", {response("https://a.example/p", 399)}, std::nullopt},
      {"status as a float", {response("https://a.example/p", 404.0)}, std::nullopt},
      {"status as text", {response("https://a.example/p", "404")}, std::nullopt},
      {"error status of a data address", {response("data:text/plain,x", 404)}, std::nullopt},
      {"other method", {Json{{"method", "Page.loadEventFired"}}}, std::nullopt},
  };
  for (const auto& c : cases) {
    // A fresh table per row, since most rows reuse the id "1" and would otherwise see each other's
    // entries.
    RequestTable table;
    std::optional<Json> last;
    // Each result overwrites the one before, so just the final event's outcome is compared.
    for (const auto& event : c.events) last = failed_request(event, table);
    EXPECT_EQ(last, c.last) << c.what;
  }
}

// An error status leaves the request in the table, so when the body then fails to load the same id
// still yields a second event with the address.
TEST(FailedRequest, ErrorStatusThenFailedLoadGivesTwoEvents) {
  RequestTable table;
  EXPECT_FALSE(failed_request(sent("r", "https://a.example/p"), table));
  EXPECT_EQ(failed_request(response("https://a.example/p", 502), table),
            failure("", 502, "https://a.example/p"));
  EXPECT_EQ(failed_request(load_failed("r"), table), failure("failed", 0, "https://a.example/p"));
}

// The bound is checked when a request comes in, before it is stored. The 501st finds 500 entries
// and is added, the next finds 501, so the table is emptied and holds that one alone.
TEST(FailedRequest, TableIsEmptiedPastFiveHundred) {
  RequestTable table;
  for (int i = 0; i < 501; ++i) failed_request(sent(std::to_string(i), "https://a.example/"), table);
  EXPECT_EQ(table.addresses.size(), 501u);
  failed_request(sent("new", "https://a.example/new"), table);
  EXPECT_EQ(table.addresses.size(), 1u);
  // Request "0" went with the emptied table, so its failure has no address to report, while "new"
  // was stored after the clearing.
  EXPECT_FALSE(failed_request(load_failed("0"), table));
  EXPECT_TRUE(failed_request(load_failed("new"), table));
}

// The dumped text is compared, not the value, so the test also fixes the key order (error, status,
// url) and the status written as 404.
TEST(FailedRequest, SyntheticEventKeysStandInByteOrder) {
  RequestTable table;
  auto event = failed_request(response("https://a.example/", 404), table);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->dump(),
            R"({"method":"Network.failed","params":{"error":"","status":404,"url":"https://a.example/"}})");
}

// Whichever of '?' and '#' comes first decides the cut, so both orders give the same address. Text
// with neither mark, empty text included, comes back unchanged.
TEST(Bare, CutsAtTheFirstQueryOrFragment) {
  EXPECT_EQ(bare("https://a/p?q#f"), "https://a/p");
  EXPECT_EQ(bare("https://a/p#f?q"), "https://a/p");
  EXPECT_EQ(bare("https://a/p"), "https://a/p");
  EXPECT_EQ(bare(""), "");
}

// An entry is kept when its type is "page" and its targetId is a string. A missing id, the number
// 7 and the bare text "junk" are skipped without an error, leaving A and D.
TEST(PageTargets, KeepsPagesWithTextIdsInOrder) {
  const Json infos = Json::parse(R"([
    {"type":"page","targetId":"A"},
    {"type":"iframe","targetId":"B"},
    {"type":"page"},
    {"type":"service_worker","targetId":"C"},
    {"type":"page","targetId":7},
    {"type":"page","targetId":"D"},
    "junk"
  ])");
  EXPECT_EQ(page_targets(infos), (std::vector<std::string>{"A", "D"}));
  // Input that is not an array, here an object and a null, gives an empty list.
  EXPECT_TRUE(page_targets(Json::object()).empty());
  EXPECT_TRUE(page_targets(Json()).empty());
}

}  // namespace
}  // namespace quilo::iterate
