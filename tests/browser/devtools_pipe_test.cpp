// The debugging protocol over a pipe pair: framing, pieces, the end of the
// stream and what ends it early. The test plays the browser on the far ends.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "browser/devtools_pipe.hpp"
#include "browser/pipe_frames.hpp"
#include "process/fd.hpp"
#include "process/lines.hpp"

namespace quilo::browser {
namespace {

using process::Fd;
using namespace std::string_literals;

TEST(PipeFrames, SplitsOnNulAcrossPieces) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> messages;
    bool partial;
  } cases[] = {
      {"one whole", {"{\"a\":1}\0"s}, {"{\"a\":1}"}, false},
      {"two in one piece", {"{}\0[]\0"s}, {"{}", "[]"}, false},
      {"cut mid-message", {"{\"a\"", ":1}\0"s}, {"{\"a\":1}"}, false},
      {"one byte at a time", {"{", "}", "\0"s}, {"{}"}, false},
      {"unfinished tail", {"{}\0{\"b"s}, {"{}"}, true},
      {"empty message", {"\0"s}, {""}, false},
  };
  for (const auto& c : cases) {
    PipeFrames frames(1024);
    std::vector<std::string> got;
    for (const auto& piece : c.pieces) {
      auto messages = frames.feed(piece);
      got.insert(got.end(), messages.begin(), messages.end());
    }
    EXPECT_FALSE(frames.broken()) << c.name;
    EXPECT_EQ(got, c.messages) << c.name;
    EXPECT_EQ(frames.partial(), c.partial) << c.name;
  }
}

TEST(PipeFrames, MessagePastTheLimitBreaksTheStream) {
  PipeFrames frames(8);
  EXPECT_EQ(frames.feed("12345678\0"s), std::vector<std::string>{"12345678"});  // exactly the limit
  EXPECT_TRUE(frames.feed("12345").empty());
  // The same message, now 9 bytes without its end; the one before it in the
  // same piece is still given.
  EXPECT_EQ(frames.feed("6789"), std::vector<std::string>{});
  EXPECT_TRUE(frames.broken());
  EXPECT_TRUE(frames.feed("{}\0"s).empty()) << "a broken stream stays broken";

  PipeFrames before(4);
  EXPECT_EQ(before.feed("ab\0abcdef"s), std::vector<std::string>{"ab"});
  EXPECT_TRUE(before.broken());
}

// Our ends and the browser's ends of the two pipes, plus what the event
// callback saw.
struct Wire {
  Fd browser_reads, browser_writes;
  std::shared_ptr<DevtoolsSocket> pipe;
  std::shared_ptr<PendingTable> pending = std::make_shared<PendingTable>();
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Json> events;

  explicit Wire(std::size_t limit = pipe_message_limit) {
    int to_browser[2];
    int from_browser[2];
    EXPECT_EQ(::pipe2(to_browser, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(from_browser, O_CLOEXEC), 0);
    browser_reads = Fd(to_browser[0]);
    browser_writes = Fd(from_browser[1]);
    auto opened = open_pipe(Fd(to_browser[1]), Fd(from_browser[0]), limit);
    EXPECT_TRUE(opened);
    pipe = *opened;
    pipe->start_reader(pending, [this](const Json& event) {
      std::lock_guard lock(mutex);
      events.push_back(event);
      changed.notify_all();
    });
  }

  // The reader's callback points here: the wire lives until the reader has
  // reported the end.
  ~Wire() {
    browser_writes.reset();
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(10), [&] {
      return !events.empty() && events.back() == Json{{"method", "closed"}};
    });
  }

  void browser_sends(std::string_view bytes) { ASSERT_TRUE(process::write_all(browser_writes, bytes)); }

  // Waits until `count` events have come, or 10 s; the events seen.
  std::vector<Json> wait_events(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= count; });
    return events;
  }

  // What the browser gets until our side closes its input.
  std::string browser_input_until_closed() {
    std::string all;
    EXPECT_TRUE(process::read_all(browser_reads, all));
    return all;
  }
};

const Json closed_event = Json{{"method", "closed"}};

TEST(DevtoolsPipe, AnswersGoToTheirCallEventsToTheCallbackInOrder) {
  Wire wire;
  auto slot = std::make_shared<ReplySlot>();
  wire.pending->add(7, slot);
  // An event, then the answer cut in two pieces, then a second event.
  wire.browser_sends("{\"method\":\"A\"}\0{\"id\":7,\"res"s);
  wire.browser_sends("ult\":{\"x\":1}}\0{\"method\":\"B\"}\0"s);
  auto events = wire.wait_events(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["method"], "A");
  EXPECT_EQ(events[1]["method"], "B");
  std::lock_guard lock(slot->mutex);
  ASSERT_TRUE(slot->outcome);
  ASSERT_TRUE(*slot->outcome);
  EXPECT_EQ(**slot->outcome, (Json{{"x", 1}}));
}

TEST(DevtoolsPipe, QueuedMessagesReachTheBrowserFramedAndInOrderBeforeItsInputCloses) {
  Wire wire;
  ASSERT_TRUE(wire.pipe->queue("{\"id\":1}"));
  ASSERT_TRUE(wire.pipe->queue("{\"id\":2}"));
  wire.pipe.reset();  // the last reference: the queue is sent, then the input closes
  EXPECT_EQ(wire.browser_input_until_closed(), "{\"id\":1}\0{\"id\":2}\0"s);
}

TEST(DevtoolsPipe, EndsCleanlyOnEndOfFileAndOnBadMessages) {
  struct Case {
    const char* name;
    std::string sent;
    std::size_t limit;
    std::size_t events_before_close;
  } cases[] = {
      {"end of file", "{\"method\":\"A\"}\0"s, pipe_message_limit, 1},
      {"not JSON", "{\"method\":\"A\"}\0not json\0{\"method\":\"B\"}\0"s, pipe_message_limit, 1},
      {"cut short by the end", "{\"method\":\"A\"}\0{\"method\":"s, pipe_message_limit, 1},
      {"too long", "{\"method\":\"A\"}\0"s + std::string(100, ' '), 64, 1},
  };
  for (const auto& c : cases) {
    Wire wire(c.limit);
    auto slot = std::make_shared<ReplySlot>();
    wire.pending->add(1, slot);
    wire.browser_sends(c.sent);
    if (std::string_view(c.name) != "too long") wire.browser_writes.reset();
    auto events = wire.wait_events(c.events_before_close + 1);
    ASSERT_EQ(events.size(), c.events_before_close + 1) << c.name;
    EXPECT_EQ(events.back(), closed_event) << c.name;
    {
      std::lock_guard lock(slot->mutex);
      EXPECT_TRUE(slot->closed) << c.name << ": the waiting call is released";
    }
    // The browser's input closes although we still hold the pipe, and nothing
    // more can be sent.
    EXPECT_EQ(wire.browser_input_until_closed(), "") << c.name;
    EXPECT_FALSE(wire.pipe->queue("{}")) << c.name;
  }
}

}  // namespace
}  // namespace quilo::browser
