/*
 * Splits incoming bytes at NULs into messages, holding an unfinished one in `tail_` between calls.
 */
#include "browser/pipe_frames.hpp"

namespace quilo::browser {

std::vector<std::string> PipeFrames::feed(std::string_view bytes) {
  std::vector<std::string> messages;
  if (broken_) return messages;
  while (!bytes.empty()) {
    const auto end = bytes.find('\0');
    const auto piece = bytes.substr(0, end);
    if (tail_.size() + piece.size() > limit_) {
      broken_ = true;
      tail_.clear();
      break;
    }
    tail_.append(piece);
    if (end == std::string_view::npos) break;
    messages.push_back(std::move(tail_));
    // A moved-from string has unspecified contents, so it is emptied before the next message.
    tail_.clear();
    bytes.remove_prefix(end + 1);
  }
  return messages;
}

}  // namespace quilo::browser
