#pragma once
// A DNS server for one test, on 127.0.0.1:53 over UDP: it records the name of
// every query it hears and answers each with "no such name", so a resolver
// that asks it gives up at once. Only where the test owns the network
// namespace (with-private-resolver), since port 53 is the machine's otherwise.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quilo::testing {

// The question's name of one query ("call.quilo.invalid", lower case) and
// where the question ends; nothing for a message that is not a query.
struct DnsQuestion {
  std::string name;
  std::size_t end = 0;
};

inline std::optional<DnsQuestion> read_question(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t header = 12;
  if (size < header || (data[2] & 0x80) != 0) return std::nullopt;  // a response, not a query
  if (data[4] != 0 || data[5] != 1) return std::nullopt;            // one question
  DnsQuestion question;
  std::size_t at = header;
  while (at < size && data[at] != 0) {
    const std::size_t length = data[at];
    if (length > 63 || at + 1 + length > size) return std::nullopt;
    if (!question.name.empty()) question.name += '.';
    for (std::size_t i = 0; i < length; ++i)
      question.name += static_cast<char>(std::tolower(data[at + 1 + i]));
    at += 1 + length;
  }
  if (at + 5 > size) return std::nullopt;  // the root label, type and class
  question.end = at + 5;
  return question;
}

class DnsListener {
 public:
  DnsListener() {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
      error_ = std::string("socket: ") + std::strerror(errno);
      return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      error_ = std::string("bind 127.0.0.1:53: ") + std::strerror(errno);
      return;
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~DnsListener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
  }
  DnsListener(const DnsListener&) = delete;
  DnsListener& operator=(const DnsListener&) = delete;

  // Empty once the listener is up.
  const std::string& error() const { return error_; }

  std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    return names_;
  }
  // Whether `name` or a name under it was asked for.
  bool heard(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return std::any_of(names_.begin(), names_.end(), [&](const std::string& heard) {
      return heard == name || heard.ends_with("." + name);
    });
  }

 private:
  void serve() {
    std::uint8_t buffer[1500];
    while (!stop_) {
      pollfd ready{socket_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      sockaddr_in from{};
      socklen_t from_size = sizeof from;
      const ssize_t got =
          ::recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
      if (got <= 0) continue;
      auto question = read_question(buffer, static_cast<std::size_t>(got));
      if (!question) continue;
      {
        std::lock_guard lock(mutex_);
        names_.push_back(question->name);
      }
      // The query's id and question back, with the answer "no such name"
      // (opcode and recursion-desired kept, recursion available set) and no
      // other records.
      std::vector<std::uint8_t> answer(buffer, buffer + question->end);
      answer[2] = static_cast<std::uint8_t>(0x80 | (buffer[2] & 0x79));
      answer[3] = 0x83;
      std::fill(answer.begin() + 6, answer.begin() + 12, 0);
      (void)::sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), from_size);
    }
  }

  int socket_ = -1;
  std::string error_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> names_;
  std::thread thread_;
};

}  // namespace quilo::testing
