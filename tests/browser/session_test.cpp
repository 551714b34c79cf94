// The DevTools session against a small local WebSocket server: request
// numbering and wire form, answers matched by id, events, the release of
// every waiting call when the connection ends, and the 30-second limit
// (with a clock the test moves).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browser/session.hpp"
#include "browser/fake_devtools.hpp"
#include "process/child.hpp"

namespace quilo::browser {
namespace {

using namespace std::chrono_literals;
using testing::FakeDevtools;

// A clock that moves only when the test says so.
class ManualClock final : public Clock {
 public:
  // The base is fixed when the clock is made and only the offset moves. The offset is atomic
  // because the test thread advances it while a waiting call reads it from another thread.
  TimePoint now() const override { return base_ + std::chrono::milliseconds(offset_ms_.load()); }
  // Returns true as soon as done() holds and false once the moved clock reaches the deadline.
  // done() is tested first in each round, so an answer that arrived together with the deadline
  // still counts as an answer. The caller must hold the lock, which is also held while done()
  // runs.
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, TimePoint deadline,
                  const std::function<bool()>& done) override {
    ++waiting_;
    while (!done()) {
      if (now() >= deadline) {
        --waiting_;
        return false;
      }
      // advance() notifies nobody, so this short real wait is what lets the loop see a moved
      // clock. It also gives up the lock meanwhile, so another thread can deliver what done()
      // looks for.
      changed.wait_for(lock, 2ms);
    }
    --waiting_;
    return true;
  }
  void advance(std::chrono::milliseconds by) { offset_ms_ += by.count(); }
  // A call takes its start time after its request is on the wire, so the
  // server can see the request before the caller reads the clock. Moving the
  // clock before then would move the deadline with it.
  void advance_once_waiting(std::chrono::milliseconds by) {
    // Polls for at most 2000 rounds of 5 ms, about 10 real seconds, then advances anyway. A call
    // that never starts waiting therefore shows up in the test's own checks and not as a hang
    // here.
    for (int i = 0; i < 2000 && waiting() == 0; ++i) std::this_thread::sleep_for(5ms);
    advance(by);
  }
  int waiting() const { return waiting_.load(); }

 private:
  TimePoint base_ = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> offset_ms_{0};
  // The number of callers inside wait_until: raised on entry and lowered before either return.
  // Tests read it to learn that a call has already fixed its deadline.
  std::atomic<int> waiting_{0};
};

// Collects what the reader hands to the event callback. The reader can call
// it after the test is over (when the connection ends), so the collected
// state outlives this object.
class Events {
 public:
  EventCallback callback() {
    // Captures the shared state by value, not `this`, so a late call from the reader still has a
    // live mutex and vector to work on.
    return [state = state_](const Json& event) {
      std::lock_guard lock(state->mutex);
      state->events.push_back(event);
      state->changed.notify_all();
    };
  }
  // Waits in real time, not on the manual clock, until at least `count` events have been collected
  // since the start. Events are not removed, so a second wait must ask for the total and not for
  // the additional ones.
  bool wait_for(std::size_t count, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] { return state_->events.size() >= count; });
  }
  std::vector<Json> all() {
    std::lock_guard lock(state_->mutex);
    return state_->events;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Json> events;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

struct Connected {
  std::shared_ptr<Session> session;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

// Joins a session to the test server, with the manual clock in place of real time. It throws on a
// failed connection because gtest's fatal assertions can't be used in a function that returns a
// value.
Connected connect(FakeDevtools& server, Events& events, std::optional<process::Child> child = std::nullopt) {
  auto socket = DevtoolsSocket::connect(server.port(), "/devtools/browser/test-id");
  if (!socket) throw std::runtime_error(socket.error());
  // The reader and the Session must be given the same table, since an answer read by one has to
  // find the call made through the other.
  auto pending = std::make_shared<PendingTable>();
  (*socket)->start_reader(pending, events.callback());
  Connected connected;
  connected.session = std::make_shared<Session>(*socket, pending, std::move(child), connected.clock);
  return connected;
}

// `body` is spliced in right after the id, so it must be empty or start with a comma. For request
// 1, an empty body gives {"id":1} and `,"result":{}` gives {"id":1,"result":{}}.
std::string answer(const Json& request, const std::string& body) {
  return R"({"id":)" + std::to_string(request["id"].get<std::uint64_t>()) + body + "}";
}

TEST(Session, NumbersRequestsAndWritesThemCompactly) {
  FakeDevtools server([](const Json& request) { return std::vector{answer(request, R"(,"result":{})")}; });
  Events events;
  auto [session, clock] = connect(server, events);

  ASSERT_TRUE(session->send("Page.navigate", Json{{"url", "about:blank"}}, true));
  // Affects later page calls only: request 1 went out with an empty sessionId, request 3 carries
  // PAGE-1. Request 2 passes false and so has no sessionId member at all.
  session->use_page("PAGE-1");
  ASSERT_TRUE(session->send("Target.getTargets", Json::object(), false));
  ASSERT_TRUE(session->send("Page.enable", Json::object(), true));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  // Compared as raw text, not as parsed JSON, so the key order and the absence of spaces are
  // checked too.
  EXPECT_EQ(requests[0],
            R"({"id":1,"method":"Page.navigate","params":{"url":"about:blank"},"sessionId":""})");
  EXPECT_EQ(requests[1], R"({"id":2,"method":"Target.getTargets","params":{}})");
  EXPECT_EQ(requests[2], R"({"id":3,"method":"Page.enable","params":{},"sessionId":"PAGE-1"})");
  EXPECT_FALSE(server.origin_sent());
  EXPECT_EQ(server.target(), "/devtools/browser/test-id");
}

TEST(Session, AnswersBecomeResultsOrErrors) {
  struct Case {
    const char* body;
    std::optional<const char*> result;  // JSON text, or none for an error
    const char* error;
  };
  // A text message is passed on even when it is empty. A missing or non-text message, or an error
  // that is not an object, gives the fixed text. An error member wins over a result, and an answer
  // with neither counts as a null result.
  const Case cases[] = {
      {R"(,"result":{"frameId":"F"})", R"({"frameId":"F"})", ""},
      {"", "null", ""},
      {R"(,"result":[1,2])", "[1,2]", ""},
      {R"(,"error":{"code":-32000,"message":"Cannot navigate to invalid URL"})", std::nullopt,
       "Cannot navigate to invalid URL"},
      {R"(,"error":{"message":""})", std::nullopt, ""},
      {R"(,"error":{})", std::nullopt, "The browser refused."},
      {R"(,"error":{"message":7})", std::nullopt, "The browser refused."},
      {R"(,"error":"bad")", std::nullopt, "The browser refused."},
      {R"(,"error":null)", std::nullopt, "The browser refused."},
      {R"(,"error":{"message":"both"},"result":{})", std::nullopt, "both"},
  };
  // Steps once per request. The loop below waits for each answer before it sends the next request,
  // which keeps the server's case and the loop's case the same.
  std::size_t next = 0;
  FakeDevtools server([&](const Json& request) { return std::vector{answer(request, cases[next++].body)}; });
  Events events;
  auto [session, clock] = connect(server, events);
  for (const auto& c : cases) {
    const auto got = session->send("Runtime.evaluate", Json::object(), true);
    if (c.result) {
      ASSERT_TRUE(got) << c.body << ": " << got.error();
      EXPECT_EQ(got->dump(), *c.result) << c.body;
    } else {
      ASSERT_FALSE(got) << c.body;
      EXPECT_EQ(got.error(), c.error) << c.body;
    }
  }
  EXPECT_TRUE(events.all().empty());
}

TEST(Session, AnswersAreMatchedByIdInAnyOrder) {
  // The server holds the first answer back until the second request is in.
  std::vector<Json> held;
  FakeDevtools server([&](const Json& request) {
    held.push_back(request);
    std::vector<std::string> out;
    // The first request gets no answer, so its caller stays blocked. The second one releases both
    // answers, newest first; matching by arrival order would swap the two results.
    if (held.size() == 2) {
      out.push_back(answer(held[1], R"(,"result":"second")"));
      out.push_back(answer(held[0], R"(,"result":"first")"));
    }
    return out;
  });
  Events events;
  auto [session, clock] = connect(server, events);
  auto first =
      std::async(std::launch::async, [&] { return session->send("A.first", Json::object(), false); });
  // Without this wait the two threads could send in either order, and held[0] might not be
  // A.first.
  ASSERT_TRUE(server.wait_for_requests(1));
  auto second =
      std::async(std::launch::async, [&] { return session->send("A.second", Json::object(), false); });
  EXPECT_EQ(first.get().value(), "first");
  EXPECT_EQ(second.get().value(), "second");
}

TEST(Session, EverythingButAnAnswerGoesToTheCallback) {
  FakeDevtools server([](const Json&) { return std::vector<std::string>{}; });
  Events events;
  auto [session, clock] = connect(server, events);
  // Eight messages go in and five come out: the text that is not JSON, the one pushed with `true`
  // and the unclaimed id 99 are dropped. The ids "3", -1 and 1.5 don't make an answer, so those
  // messages are passed on as events. The array comes last, so its arrival shows that everything
  // before it was handled.
  server.push(R"({"method":"Page.loadEventFired","params":{}})");
  server.push("not json");
  server.push(R"({"id":"3","method":"x"})");
  server.push(R"({"binary":true})", true);
  server.push(R"({"id":-1})");
  server.push(R"({"id":99,"result":{}})");  // nobody waits for 99: dropped
  server.push(R"({"id":1.5})");
  server.push(R"([1,2])");
  ASSERT_TRUE(events.wait_for(5));
  const auto got = events.all();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0]["method"], "Page.loadEventFired");
  EXPECT_EQ(got[1]["id"], "3");
  EXPECT_EQ(got[2]["id"], -1);
  EXPECT_EQ(got[3]["id"], 1.5);
  EXPECT_EQ(got[4], Json::parse("[1,2]"));
}

TEST(Session, ClosingReleasesEveryWaitingCallThenSaysClosedOnce) {
  FakeDevtools server([](const Json&) { return std::vector<std::string>{}; });
  Events events;
  auto [session, clock] = connect(server, events);
  auto one =
      std::async(std::launch::async, [&] { return session->send("Page.navigate", Json::object(), true); });
  auto two =
      std::async(std::launch::async, [&] { return session->send("Page.reload", Json::object(), true); });
  // Both requests must have arrived before the drop; otherwise a call could start on a dead
  // connection, which is the separate case tested further down.
  ASSERT_TRUE(server.wait_for_requests(2));
  server.drop();
  EXPECT_EQ(one.get().error(), "The browser closed.");
  EXPECT_EQ(two.get().error(), "The browser closed.");
  ASSERT_TRUE(events.wait_for(1));
  EXPECT_EQ(events.all(), (std::vector<Json>{Json{{"method", "closed"}}}));
  // Once the connection is gone a call never hangs: it fails at once, or at its
  // limit when it got onto the queue before the writer noticed.
  std::thread mover([&] {
    // The two earlier calls have returned, so the count is 0 until the late call waits. If that
    // call fails at once the loop runs out after about a second, and moving the clock then changes
    // nothing.
    for (int i = 0; i < 200 && clock->waiting() == 0; ++i) std::this_thread::sleep_for(5ms);
    clock->advance(31s);
  });
  const auto late = session->send("Page.enable", Json::object(), true);
  mover.join();
  ASSERT_FALSE(late);
  EXPECT_TRUE(late.error() == "The browser closed." ||
              late.error() == "The browser didn't answer Page.enable within 30 seconds.")
      << late.error();
  // The failed late call must not cause a second "closed" event.
  EXPECT_EQ(events.all().size(), 1u);
}

TEST(Session, GivesUpAfterThirtySecondsAndDropsTheLateAnswer) {
  FakeDevtools server([](const Json&) { return std::vector<std::string>{}; });
  Events events;
  auto [session, clock] = connect(server, events);
  auto waiting =
      std::async(std::launch::async, [&] { return session->send("Page.navigate", Json::object(), true); });
  ASSERT_TRUE(server.wait_for_requests(1));
  clock->advance_once_waiting(29s);
  // 50 ms of real time spans many of the clock's 2 ms polls, so a call that wrongly gave up at 29
  // seconds would have returned by now. The next step brings the total to 31 seconds, past the
  // limit.
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout) << "still within its 30 seconds";
  clock->advance(2s);
  EXPECT_EQ(waiting.get().error(), "The browser didn't answer Page.navigate within 30 seconds.");

  // Nobody waits for id 1 any more. The event pushed behind it proves the reader has got past the
  // late answer, so finding that event alone means the answer was dropped.
  server.push(R"({"id":1,"result":{}})");
  server.push(R"({"method":"after"})");
  ASSERT_TRUE(events.wait_for(1));
  EXPECT_EQ(events.all(), (std::vector<Json>{Json{{"method", "after"}}}));
}

TEST(Session, ACallersShorterLimitLeavesTheRequestWaiting) {
  FakeDevtools server([](const Json&) { return std::vector<std::string>{}; });
  Events events;
  auto [session, clock] = connect(server, events);
  auto closing = std::async(std::launch::async,
                            [&] { return session->send_within("Browser.close", Json::object(), false, 5s); });
  ASSERT_TRUE(server.wait_for_requests(1));
  // Six seconds is past the caller's own 5-second limit but far below the general 30, so only the
  // shorter limit can have ended the call. Its error is the plain "timed out", without the
  // method's name.
  clock->advance_once_waiting(6s);
  EXPECT_EQ(closing.get().error(), "timed out");
}

TEST(Session, ReadsMessagesLargerThanSixteenMebibytes) {
  // 17 MiB is 17,825,792 bytes, so the data alone is over 16 MiB before the JSON around it is
  // added.
  const std::string image(17 * 1024 * 1024, 'A');
  FakeDevtools server([&](const Json& request) {
    return std::vector{answer(request, R"(,"result":{"data":")" + image + "\"}")};
  });
  Events events;
  auto [session, clock] = connect(server, events);
  const auto got = session->send("Page.captureScreenshot", Json{{"format", "png"}}, true);
  ASSERT_TRUE(got) << got.error();
  // Compares lengths only and through a reference, which avoids another copy of the data and keeps
  // a failure from printing megabytes of text.
  EXPECT_EQ((*got)["data"].get_ref<const std::string&>().size(), image.size());
}

TEST(Session, KillEndsTheBrowserProcessAndToleratesAnEndedOne) {
  FakeDevtools server([](const Json&) { return std::vector<std::string>{}; });
  Events events;
  process::Command sleeper;
  sleeper.program = "/bin/sleep";
  sleeper.args = {"60"};
  auto child = process::spawn(std::move(sleeper));
  ASSERT_TRUE(child) << child.error();
  // The pid has to be read here, because the child is moved into the session on the next line.
  const pid_t pid = child->pid();
  auto [session, clock] = connect(server, events, std::move(*child));
  EXPECT_FALSE(session->exited());
  session->kill();
  EXPECT_TRUE(session->exited());
  // Signal 0 delivers nothing and only asks whether the pid exists. A process that has ended but
  // was not reaped would still be found, so this checks the reaping as well.
  EXPECT_NE(::kill(pid, 0), 0) << "the browser is gone and reaped";
  session->kill();  // already ended: no signal, no failure
}

}  // namespace
}  // namespace quilo::browser
