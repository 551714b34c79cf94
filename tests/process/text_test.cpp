// Line splitting, UTF-8 checks and trimming used on every child's output.
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "process/process.hpp"

namespace quilo::process {
namespace {

std::vector<std::string> lines_of(const std::string& bytes,
                                  std::optional<std::string> stop_at = std::nullopt) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  Fd read_end(fds[0]);
  // Writing from a thread lets input larger than the pipe's capacity pass while this function
  // reads. The thread owns the write end, so its end closes the pipe and gives read_lines the end
  // of input.
  std::thread writer([fd = Fd(fds[1]), bytes]() mutable { (void)write_all(fd, bytes); });
  std::vector<std::string> lines;
  read_lines(read_end, [&](std::string_view line) {
    lines.emplace_back(line);
    // The line is stored before this check, so the line that stops the reading is part of the
    // result.
    return !stop_at || line != *stop_at;
  });
  // After an early stop the writer may be blocked on a full pipe. It is released by closing the
  // read end, so joining first could wait forever.
  read_end.reset();
  writer.join();
  return lines;
}

TEST(ReadLines, SplitsAtLineFeedsAndDropsACarriageReturnBeforeThem) {
  using Lines = std::vector<std::string>;
  // A last line without a line feed still counts, but a final line feed opens no further line:
  // "\n\n" is two empty lines, not three. A carriage return inside a line stays, while one at the
  // very end of the input is dropped.
  struct Case {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},           {"a\nb\n", {"a", "b"}}, {"a\r\nb", {"a", "b"}},
      {"\n\n", {"", ""}}, {"x\ry\n", {"x\ry"}},   {"only\r", {"only"}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_of(c.bytes), c.lines) << c.bytes;
}

TEST(ReadLines, LongLinesAcrossManyReadsStayWhole) {
  // 300 KiB is more than a Linux pipe holds by default, so the line has to be put together from
  // several reads.
  std::string big(300 * 1024, 'z');
  auto lines = lines_of("first\n" + big + "\nlast");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], big);
  EXPECT_EQ(lines[2], "last");
}

TEST(ReadLines, StopsWhenTheCallbackSaysSo) {
  EXPECT_EQ(lines_of("a\nstop\nb\n", "stop"), (std::vector<std::string>{"a", "stop"}));
}

TEST(Utf8, ValidityAndLossyDecoding) {
  // A sequence that is right so far but cut short gives one replacement, while bytes that can
  // never form a character give one each: two for C0 AF, three for ED A0 80. Some literals are
  // split because a hex escape would take in a following "b".
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  } cases[] = {
      {"plain", true, "plain"},
      {"caf\xC3\xA9 \xE2\x9C\x94 \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xE2\x9C\x94 \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       false,
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x9C", false, "\xEF\xBF\xBD"},                              // cut short: one replacement
      {"\xF0\x9F\x98"
       "x",
       false, "\xEF\xBF\xBDx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy) << c.bytes;
  }
}

TEST(TrimWhite, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  // The white space includes the no-break, em and ideographic spaces and the paragraph separator.
  // The check mark E2 9C 94 begins with the same byte as the em space E2 80 83 and stays, so whole
  // characters must be compared, not bytes.
  struct Case {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"", ""},
      {" \t\r\n ", ""},
      {"\n/a:/b\n\n", "/a:/b"},
      {"\xC2\xA0x y\xE3\x80\x80", "x y"},
      {"\xE2\x80\x83"
       "caf\xC3\xA9\xE2\x80\xA9",
       "caf\xC3\xA9"},
      {"\xE2\x9C\x94", "\xE2\x9C\x94"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_white(c.text), c.trimmed) << c.text;
    EXPECT_EQ(is_blank(c.text), c.trimmed.empty()) << c.text;
  }
}

}  // namespace
}  // namespace quilo::process
