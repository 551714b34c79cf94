/*
 * Drains a descriptor to its end with blocking reads, either cut into lines for a callback or
 * gathered whole into a string. Line splitting carries unfinished text over from one read to the
 * next. A read interrupted by a signal is repeated in both.
 */
#include "process/lines.hpp"

#include <errno.h>
#include <unistd.h>

#include <array>

namespace quilo::process {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

std::string_view without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

LinesEnd read_lines(const Fd& fd, const std::function<bool(std::string_view)>& on_line) {
  // Text of a line whose line feed has not come yet. Reads of "ab\r" and then "\ncd" pass on "ab"
  // and leave "cd" here; the carriage return is dropped only once the line is whole.
  std::string pending;
  std::array<char, kChunk> buffer;
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return LinesEnd::read_error;
    }
    if (got == 0) {
      // With nothing pending there is no last call, so a final line feed adds no empty line.
      if (!pending.empty() && !on_line(without_cr(pending))) return LinesEnd::stopped;
      return LinesEnd::end_of_stream;
    }
    std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
    for (;;) {
      auto newline = chunk.find('\n');
      if (newline == std::string_view::npos) {
        pending.append(chunk);
        break;
      }
      bool go_on;
      if (pending.empty()) {
        go_on = on_line(without_cr(chunk.substr(0, newline)));
      } else {
        pending.append(chunk.substr(0, newline));
        go_on = on_line(without_cr(pending));
        pending.clear();
      }
      if (!go_on) return LinesEnd::stopped;
      chunk.remove_prefix(newline + 1);
    }
  }
}

bool read_all(const Fd& fd, std::string& out) {
  std::array<char, kChunk> buffer;
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

}  // namespace quilo::process
