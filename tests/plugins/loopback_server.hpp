#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for plug-in tests: one thread per
// connection, requests with Content-Length bodies, one response per connection
// (Connection: close), its body sized by Content-Length or by the close. A
// response may stop part-way and hold the connection
// open until released, to test cancellation mid-body.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quilo::testing {

struct HttpRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct HttpResponse {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Sent instead of `body` when set: one large body served many times uncopied.
  std::shared_ptr<const std::string> shared_body;
  long stall_after = -1;         // >= 0: send this many body bytes, then hold until released
  bool close_delimited = false;  // no Content-Length: the body ends when the connection closes
};

class LoopbackServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("loopback server could not listen");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackServer() {
    release();
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    std::lock_guard lock(mutex_);
    for (auto& worker : workers_) worker.join();
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Lets stalled responses end (their connections are then closed).
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Waits until `count` connections have ended (the client closed or finished).
  bool wait_closed(int count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return closed_ >= count; });
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (stopping_) return;
        continue;
      }
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, client] { serve(client); });
    }
  }

  static bool read_more(int client, std::string& buffer) {
    char chunk[65536];
    auto got = ::recv(client, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  static bool send_all(int client, const char* data, std::size_t size) {
    while (size > 0) {
      auto sent = ::send(client, data, std::min<std::size_t>(size, 1 << 20), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data += sent;
      size -= static_cast<std::size_t>(sent);
    }
    return true;
  }

  void serve(int client) {
    std::string buffer;
    std::size_t head_end;
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (!read_more(client, buffer)) return finish(client);
    }
    HttpRequest request;
    auto head = buffer.substr(0, head_end);
    auto line_end = head.find("\r\n");
    auto request_line = head.substr(0, line_end);
    auto first = request_line.find(' ');
    auto second = request_line.find(' ', first + 1);
    request.method = request_line.substr(0, first);
    request.target = request_line.substr(first + 1, second - first - 1);
    for (std::size_t at = line_end; at != std::string::npos && at < head.size();) {
      auto next = head.find("\r\n", at + 2);
      auto line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
      auto colon = line.find(':');
      if (colon != std::string::npos) {
        auto name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.headers[name] = value;
      }
      at = next;
    }
    std::size_t length =
        request.headers.contains("content-length") ? std::stoul(request.headers["content-length"]) : 0;
    request.body = buffer.substr(head_end + 4);
    while (request.body.size() < length) {
      if (!read_more(client, request.body)) return finish(client);
    }
    auto response = handler_(request);
    const std::string& body = response.shared_body ? *response.shared_body : response.body;
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    bool has_length = false;
    for (const auto& [name, value] : response.headers) {
      out += name + ": " + value + "\r\n";
      has_length = has_length || name == "Content-Length";
    }
    if (!has_length && !response.close_delimited)
      out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    send_all(client, out.data(), out.size());
    if (request.method == "HEAD") return finish(client);
    if (response.stall_after >= 0) {
      send_all(client, body.data(), static_cast<std::size_t>(response.stall_after));
      // Hold until released or until the client goes away.
      while (true) {
        {
          std::unique_lock lock(mutex_);
          if (changed_.wait_for(lock, std::chrono::milliseconds(20), [&] { return released_; })) break;
        }
        char probe;
        auto got = ::recv(client, &probe, 1, MSG_DONTWAIT);
        if (got == 0) break;
      }
      return finish(client);
    }
    send_all(client, body.data(), body.size());
    finish(client);
  }

  void finish(int client) {
    ::shutdown(client, SHUT_WR);
    ::close(client);
    std::lock_guard lock(mutex_);
    ++closed_;
    changed_.notify_all();
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  int closed_ = 0;
  std::vector<std::thread> workers_;
};

}  // namespace quilo::testing
