#pragma once
// A small WebSocket server standing in for a browser's DevTools endpoint: it
// accepts one connection on 127.0.0.1, records every text message it gets,
// answers through a handler the test gives, and can push messages or close
// the connection on the test's request. Everything runs on its own thread.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"

namespace quilo::testing {

class FakeDevtools {
 public:
  // Given one request, the texts to send back (often one answer, or none).
  using Handler = std::function<std::vector<std::string>(const Json& request)>;

  explicit FakeDevtools(Handler handler) : handler_(std::move(handler)), acceptor_(io_) {
    namespace net = boost::asio;
    const net::ip::tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), 0);
    acceptor_.open(endpoint.protocol());
    acceptor_.bind(endpoint);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    acceptor_.async_accept([this](boost::system::error_code error, net::ip::tcp::socket socket) {
      if (error) return;
      ws_.emplace(std::move(socket));
      // The upgrade request is read first so that its headers can be looked at.
      boost::beast::http::async_read(
          boost::beast::get_lowest_layer(*ws_), buffer_, upgrade_,
          [this](boost::system::error_code read_error, std::size_t) {
            if (read_error) return;
            {
              std::lock_guard lock(mutex_);
              origin_sent_ = upgrade_.find(boost::beast::http::field::origin) != upgrade_.end();
              target_ = std::string(upgrade_.target());
            }
            ws_->async_accept(upgrade_, [this](boost::system::error_code accept_error) {
              if (accept_error) return;
              // Messages pushed during the handshake go out now: a write
              // started while the handshake answer is being written would
              // overlap it.
              open_ = true;
              write_next();
              read_next();
            });
          });
    });
    thread_ = std::thread([this] { io_.run(); });
  }

  ~FakeDevtools() {
    io_.stop();
    thread_.join();
  }

  std::uint16_t port() const { return port_; }

  // Sends a text (or binary) message to the client.
  void push(std::string text, bool binary = false) {
    boost::asio::post(io_,
                      [this, text = std::move(text), binary]() mutable { enqueue(std::move(text), binary); });
  }

  // Closes the connection the way a browser that quits does (no close frame).
  void drop() {
    boost::asio::post(io_, [this] {
      if (ws_) {
        boost::system::error_code ignored;
        boost::beast::get_lowest_layer(*ws_).shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        boost::beast::get_lowest_layer(*ws_).close(ignored);
      }
    });
  }

  // What the client's upgrade request carried.
  bool origin_sent() const {
    std::lock_guard lock(mutex_);
    return origin_sent_;
  }
  std::string target() const {
    std::lock_guard lock(mutex_);
    return target_;
  }

  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
  }

 private:
  void read_next() {
    ws_->async_read(buffer_, [this](boost::system::error_code error, std::size_t) {
      if (error) return;
      std::string text = boost::beast::buffers_to_string(buffer_.data());
      buffer_.consume(buffer_.size());
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(text);
      }
      changed_.notify_all();
      for (auto& reply : handler_(Json::parse(text))) enqueue(std::move(reply), false);
      read_next();
    });
  }

  void enqueue(std::string text, bool binary) {
    outgoing_.emplace_back(std::move(text), binary);
    if (outgoing_.size() == 1) write_next();
  }

  void write_next() {
    if (outgoing_.empty() || !open_) return;
    ws_->binary(outgoing_.front().second);
    ws_->async_write(boost::asio::buffer(outgoing_.front().first),
                     [this](boost::system::error_code error, std::size_t) {
                       if (error) return;
                       outgoing_.pop_front();
                       write_next();
                     });
  }

  Handler handler_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::optional<boost::beast::websocket::stream<boost::asio::ip::tcp::socket>> ws_;
  bool open_ = false;  // handshake done; touched on the io thread only
  boost::beast::flat_buffer buffer_;
  std::deque<std::pair<std::string, bool>> outgoing_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> requests_;
  boost::beast::http::request<boost::beast::http::string_body> upgrade_;
  bool origin_sent_ = false;
  std::string target_;
};

}  // namespace quilo::testing
