/*
 * Matches DevTools answers to the calls that wait for them, and carries the protocol over a
 * WebSocket on the loopback address. PendingTable maps a call's id to its ReplySlot, and
 * hand_over, which the pipe connection uses too, decides whether a message settles a slot or goes
 * to the event callback. SocketImpl chains its reads and writes on one strand, while queue() may
 * run on other threads and touches only what mutex_ guards. open must succeed before start_reader
 * is called.
 */
#include "browser/devtools_socket.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>

#include "shell/runtime.hpp"

namespace quilo::browser {

namespace net = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

// Must come before the request is sent: an answer that finds no slot is dropped.
void PendingTable::add(std::uint64_t id, std::shared_ptr<ReplySlot> slot) {
  std::lock_guard lock(mutex_);
  waiting_[id] = std::move(slot);
}

// For a caller that stops waiting; a late answer then finds no slot. An unknown id is ignored.
void PendingTable::remove(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  waiting_.erase(id);
}

bool PendingTable::deliver(std::uint64_t id, Result<Json> outcome) {
  std::lock_guard lock(mutex_);
  auto found = waiting_.find(id);
  if (found == waiting_.end()) return false;
  auto slot = std::move(found->second);
  // Erased on delivery, so a second answer with the same id returns false.
  waiting_.erase(found);
  {
    // The slot's mutex is taken while the table's is held, so code holding a slot's mutex must not
    // call into the table, or the two could deadlock.
    std::lock_guard slot_lock(slot->mutex);
    slot->outcome = std::move(outcome);
  }
  slot->changed.notify_all();
  return true;
}

void PendingTable::close_all() {
  std::map<std::uint64_t, std::shared_ptr<ReplySlot>> released;
  {
    std::lock_guard lock(mutex_);
    // The swap empties the table in one step, so a slot is either delivered or closed, not both,
    // and the slots are notified without the table's lock.
    released.swap(waiting_);
  }
  for (auto& [id, slot] : released) {
    {
      std::lock_guard slot_lock(slot->mutex);
      slot->closed = true;
    }
    slot->changed.notify_all();
  }
}

namespace {

// An answer carries a non-negative integer "id"; anything else is an event.
std::optional<std::uint64_t> answer_id(const Json& message) {
  if (!message.is_object()) return std::nullopt;
  auto id = message.find("id");
  if (id == message.end()) return std::nullopt;
  if (id->is_number_unsigned()) return id->get<std::uint64_t>();
  // Covers non-negative ids stored as signed integers. With -1, 1.5 or "7" as its id, a message
  // counts as an event.
  if (id->is_number_integer() && id->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(id->get<std::int64_t>());
  return std::nullopt;
}

// An "error" key wins over "result", with a fixed text when it carries no string message. An
// answer with neither, such as {"id":3}, is a success holding null.
Result<Json> outcome_of(const Json& answer) {
  if (auto error = answer.find("error"); error != answer.end()) {
    if (error->is_object()) {
      if (auto message = error->find("message"); message != error->end() && message->is_string()) {
        return fail(message->get<std::string>());
      }
    }
    return fail("The browser refused.");
  }
  auto result = answer.find("result");
  return result == answer.end() ? Json(nullptr) : *result;
}

}  // namespace

void hand_over(const Json& message, PendingTable& pending, const EventCallback& on_event) {
  if (auto id = answer_id(message)) {
    // The return value is ignored: an answer nobody waits for is dropped and does not become an
    // event.
    pending.deliver(*id, outcome_of(message));
    return;
  }
  if (on_event) on_event(message);
}

namespace {

// Must be owned by a shared_ptr, as connect() does: each pending operation holds one, which keeps
// the object alive until its handler has run.
class SocketImpl final : public DevtoolsSocket, public std::enable_shared_from_this<SocketImpl> {
 public:
  explicit SocketImpl(net::io_context& io) : strand_(net::make_strand(io)), ws_(strand_) {}

  // Blocks the calling thread. It needs no strand because no asynchronous operation has been
  // started yet.
  Result<void> open(std::uint16_t port, const std::string& path) {
    boost::system::error_code error;
    const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
    boost::beast::get_lowest_layer(ws_).connect(endpoint, error);
    if (error) return fail(error.message());
    ws_.read_message_max(0);  // no limit of our own: a screenshot can be tens of MiB
    ws_.handshake("127.0.0.1:" + std::to_string(port), path, error);
    if (error) return fail(error.message());
    ws_.text(true);
    return {};
  }

  void start_reader(std::shared_ptr<PendingTable> pending, EventCallback on_event) override {
    pending_ = std::move(pending);
    on_event_ = std::move(on_event);
    net::post(strand_, [self = shared_from_this()] { self->read_next(); });
  }

  bool queue(std::string message) override {
    std::lock_guard lock(mutex_);
    if (writer_stopped_) return false;
    outgoing_.push_back(std::move(message));
    // Beast allows one write at a time on a stream. writing_ says that a chain of writes is under
    // way, and that chain will pick up this message too.
    if (!writing_) {
      writing_ = true;
      net::post(strand_, [self = shared_from_this()] { self->write_next(); });
    }
    return true;
  }

 private:
  void read_next() {
    ws_.async_read(buffer_, [self = shared_from_this()](boost::system::error_code error, std::size_t) {
      if (error) {
        self->finish_reading();
        return;
      }
      if (self->ws_.got_text()) self->handle(boost::beast::buffers_to_string(self->buffer_.data()));
      // Without this the next message would be appended to the one just handled.
      self->buffer_.consume(self->buffer_.size());
      self->read_next();
    });
  }

  void handle(const std::string& text) {
    const Json message = Json::parse(text, nullptr, false);
    // Malformed text is skipped and reading goes on, whereas the pipe connection ends there.
    if (message.is_discarded()) return;
    hand_over(message, *pending_, on_event_);
  }

  void finish_reading() {
    pending_->close_all();
    if (on_event_) on_event_(Json{{"method", "closed"}});
    // Frees whatever the callback captured, which could otherwise keep objects alive as long as
    // this socket.
    on_event_ = nullptr;
  }

  void write_next() {
    std::string message;
    {
      std::lock_guard lock(mutex_);
      if (outgoing_.empty()) {
        // Cleared under the same lock as the check for an empty queue, so a message queued right
        // afterwards starts a new chain and is not left behind.
        writing_ = false;
        return;
      }
      message = std::move(outgoing_.front());
      outgoing_.pop_front();
    }
    // The write only refers to these bytes, so the handler shares their ownership until it is
    // done.
    auto text = std::make_shared<std::string>(std::move(message));
    ws_.async_write(net::buffer(*text),
                    [self = shared_from_this(), text](boost::system::error_code error, std::size_t) {
                      if (error) {
                        // The writer stops for good: what is left is dropped, later sends fail at once.
                        std::lock_guard lock(self->mutex_);
                        self->writer_stopped_ = true;
                        self->writing_ = false;
                        self->outgoing_.clear();
                        return;
                      }
                      self->write_next();
                    });
  }

  // Declared before ws_, which is constructed from it; members are initialised in declaration
  // order.
  net::strand<net::io_context::executor_type> strand_;
  websocket::stream<tcp::socket> ws_;
  boost::beast::flat_buffer buffer_;
  std::shared_ptr<PendingTable> pending_;
  EventCallback on_event_;

  std::mutex mutex_;
  std::deque<std::string> outgoing_;
  bool writing_ = false;
  bool writer_stopped_ = false;
};

}  // namespace

Result<std::shared_ptr<DevtoolsSocket>> DevtoolsSocket::connect(std::uint16_t port, const std::string& path) {
  auto socket = std::make_shared<SocketImpl>(shell::Runtime::get().io());
  if (auto opened = socket->open(port, path); !opened) return fail(opened.error());
  return std::shared_ptr<DevtoolsSocket>(std::move(socket));
}

}  // namespace quilo::browser
