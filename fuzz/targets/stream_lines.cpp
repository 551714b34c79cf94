// The line reader every stream-json run reads through: the lines it hands on,
// joined again, are the stream, and a stop ends the reading at once.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "check.hpp"
#include "process/fd.hpp"
#include "process/lines.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quilo::fuzz::check;
  const std::string_view stream(reinterpret_cast<const char*>(data), size);
  int ends[2];
  if (::pipe(ends) != 0) return 0;
  quilo::process::Fd read_end(ends[0]);
  std::thread writer([&, write_end = quilo::process::Fd(ends[1])] {
    // Small pieces, so that lines cross the reader's buffer edges.
    for (std::size_t at = 0; at < stream.size(); at += 7) {
      if (!quilo::process::write_all(write_end, stream.substr(at, 7))) break;
    }
  });
  std::string joined;
  std::size_t lines = 0;
  const auto end = quilo::process::read_lines(read_end, [&](std::string_view line) {
    check(line.find('\n') == std::string_view::npos, "a line holds no line feed");
    joined.append(line);
    joined += '\n';
    ++lines;
    return true;
  });
  read_end.reset();
  writer.join();
  check(end == quilo::process::LinesEnd::end_of_stream, "the stream is read to its end");
  // Every line of the stream, one carriage return before its end dropped; a
  // last line without a line feed counts as one.
  std::string expected;
  std::string_view rest = stream;
  while (!rest.empty()) {
    const auto newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    expected.append(line);
    expected += '\n';
  }
  check(joined == expected, "the lines joined again are the stream");
  (void)lines;
  return 0;
}
