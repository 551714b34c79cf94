#pragma once
// An owned file descriptor: closed once, when its owner lets go of it.
#include <chrono>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace quilo::process {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

// Writes every byte, retrying short writes and interruptions. The error is the
// system's text (for example "Broken pipe" when the reader has gone).
Result<void> write_all(const Fd& fd, std::string_view bytes);

// The same with a deadline, for a reader that may never read: the descriptor
// is made non-blocking and the error past the deadline is `write_timed_out`.
inline constexpr std::string_view write_timed_out = "the reader took no input in time";
Result<void> write_all_until(const Fd& fd, std::string_view bytes,
                             std::chrono::steady_clock::time_point deadline);

// The system's text for an errno value, as users see it.
std::string system_text(int error_number);

}  // namespace quilo::process
