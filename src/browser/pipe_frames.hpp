#pragma once
// The framing of the debugging protocol over a pipe: each message is one JSON
// text followed by a NUL byte. Bytes arrive in whatever pieces the pipe gives;
// `feed` keeps the unfinished tail for the next piece.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quilo::browser {

class PipeFrames {
 public:
  // A message (without its NUL) longer than `limit` bytes ends the stream.
  explicit PipeFrames(std::size_t limit) : limit_(limit) {}

  // The messages that `bytes` completes, in order. Once a message passes the
  // limit the stream is broken: the messages completed before it are still
  // answered, nothing after it ever is.
  std::vector<std::string> feed(std::string_view bytes);
  bool broken() const { return broken_; }

  // Whether a message has begun and not ended (the stream was cut mid-message
  // when it ends now).
  bool partial() const { return !tail_.empty(); }

 private:
  std::size_t limit_;
  std::string tail_;
  bool broken_ = false;
};

// One message as it goes on the pipe.
inline std::string frame(std::string_view message) {
  std::string framed(message);
  framed.push_back('\0');
  return framed;
}

}  // namespace quilo::browser
