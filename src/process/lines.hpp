#pragma once
// Reading a child's output stream line by line (the readers run on threads of
// their own so that a child never stalls on a full pipe).
#include <functional>
#include <string>
#include <string_view>

#include "process/fd.hpp"

namespace quilo::process {

enum class LinesEnd { end_of_stream, read_error, stopped };

// Calls `on_line` for every line of `fd` until the end of the stream, a read
// error, or `on_line` answering false. A line ends at a line feed, which is not
// passed on, nor is a carriage return right before it; a last line without a
// line feed is passed on as well. Lines may be of any length.
LinesEnd read_lines(const Fd& fd, const std::function<bool(std::string_view line)>& on_line);

// Reads the whole stream. Answers false on a read error, keeping in `out`
// what was read until then.
bool read_all(const Fd& fd, std::string& out);

}  // namespace quilo::process
