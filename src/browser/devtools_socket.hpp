#pragma once
// The WebSocket to the browser's DevTools endpoint, served by two tasks on
// the runtime: a writer that sends the outgoing queue in order, and a reader
// that hands answers to the waiting calls and everything else to the event
// callback. No Origin header is sent (the browser refuses foreign origins),
// and incoming messages have no size limit (screenshots exceed 16 MiB).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"

namespace quilo::browser {

using EventCallback = std::function<void(const Json&)>;

// One waiting call's answer: a result value or an error text, or closed
// without one when the connection ended.
struct ReplySlot {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Result<Json>> outcome;
  bool closed = false;
};

// The calls still waiting, by request id.
class PendingTable {
 public:
  void add(std::uint64_t id, std::shared_ptr<ReplySlot> slot);
  void remove(std::uint64_t id);
  // Gives the answer to the call waiting for `id`; false when none waits.
  bool deliver(std::uint64_t id, Result<Json> outcome);
  // Releases every waiting call without an answer.
  void close_all();

 private:
  std::mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<ReplySlot>> waiting_;
};

// Gives one incoming message to the call waiting for its "id" (an answer
// nobody waits for is dropped), or, without an id, to `on_event`.
void hand_over(const Json& message, PendingTable& pending, const EventCallback& on_event);

// The connection to the browser's debugging protocol: a WebSocket (below) or
// the pipe pair (devtools_pipe.hpp).
class DevtoolsSocket {
 public:
  // Opens ws://127.0.0.1:<port><path> (blocking, one attempt).
  // Error: the WebSocket client's own text.
  static Result<std::shared_ptr<DevtoolsSocket>> connect(std::uint16_t port, const std::string& path);

  // Starts the reader task. At the connection's end it releases every call in
  // `pending` and then gives `on_event` {"method":"closed"} once.
  virtual void start_reader(std::shared_ptr<PendingTable> pending, EventCallback on_event) = 0;

  // Puts one text message on the writer's queue; false once the writer has
  // stopped (a write failed). The writer ends with the last reference to the
  // socket's sending side, after the queued messages.
  virtual bool queue(std::string message) = 0;

  virtual ~DevtoolsSocket() = default;
};

}  // namespace quilo::browser
