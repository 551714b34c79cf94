#pragma once
// A small HTTP/1.1 server on loopback for plug-in tests, listening on one port
// of both 127.0.0.1 and [::1]: "localhost" may be tried on ::1 first, and a
// port taken there by another process would otherwise answer (or hold) the
// test's requests. One thread per
// connection, requests with Content-Length bodies, one response per connection
// (Connection: close), its body sized by Content-Length or by the close. A
// response may stop part-way and hold the connection
// open until released, to test cancellation mid-body.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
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
    // The port the system gives on 127.0.0.1 may be taken on ::1: try again.
    for (int attempt = 0; attempt < 100 && listeners_.empty(); ++attempt) listen_on_both();
    if (listeners_.empty()) throw std::runtime_error("loopback server could not listen");
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackServer() {
    release();
    stopping_ = true;
    for (int listener : listeners_) ::shutdown(listener, SHUT_RDWR);
    acceptor_.join();
    for (int listener : listeners_) ::close(listener);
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
  void listen_on_both() {
    int v4 = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (v4 < 0 || ::bind(v4, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(v4, 64) != 0 || ::getsockname(v4, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (v4 >= 0) ::close(v4);
      return;
    }
    int v6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int only = 1;
    sockaddr_in6 address6{};
    address6.sin6_family = AF_INET6;
    address6.sin6_addr = in6addr_loopback;
    address6.sin6_port = address.sin_port;
    if (v6 >= 0 && ::setsockopt(v6, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only) == 0 &&
        ::bind(v6, reinterpret_cast<sockaddr*>(&address6), sizeof address6) == 0 && ::listen(v6, 64) == 0) {
      listeners_ = {v4, v6};
    } else if (v6 < 0 || errno == EADDRNOTAVAIL || errno == EAFNOSUPPORT) {
      // No IPv6 loopback here: nothing can answer on ::1 either.
      listeners_ = {v4};
    } else {
      ::close(v4);
    }
    if (listeners_.size() < 2 && v6 >= 0) ::close(v6);
    if (!listeners_.empty()) port_ = ntohs(address.sin_port);
  }

  void accept_loop() {
    std::vector<pollfd> polled;
    for (int listener : listeners_) polled.push_back({listener, POLLIN, 0});
    while (!stopping_) {
      if (::poll(polled.data(), polled.size(), 50) <= 0) continue;
      for (const auto& entry : polled) {
        if ((entry.revents & POLLIN) == 0 || stopping_) continue;
        int client = ::accept4(entry.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, client] { serve(client); });
      }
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
  std::vector<int> listeners_;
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
