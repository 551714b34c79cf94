#pragma once
// The report as the handler writes it, and its reading into the text the
// front end gets. Internal to the crash handler.
//
// A handler cannot afford to read debugging information (a signal handler
// must not allocate, and reading it at every start costs time and memory), so
// it writes raw addresses and the lines of /proc/self/maps that hold them:
//
//   quilo-crash-report raw 1
//   thread <name>
//   place <file:line or command, or empty>
//   exe <build id in hex> <path of the executable>
//   frame <address in hex>           (innermost first)
//   map <a line of /proc/self/maps>  (each module mapping holding a frame)
//   message
//   <the message, to the end of the file>
//
// symbolised(raw) turns that into the report's text (see crash.hpp): each
// address is taken back to its module's file, and the module's debugging
// information names the function and the line, or its symbol table the
// function. Frames of the handler itself are left out; without a given place,
// the first frame with a source line is the place. A module that is gone or
// an executable whose build id differs from the one that crashed keeps its
// frames unnamed ("?" and the module with the offset).
#include <optional>
#include <string>
#include <string_view>

namespace quilo::crash::detail {

inline constexpr const char* raw_report_header = "quilo-crash-report raw 1";

// Null when `text` is not a raw report (a report already read, or another file).
std::optional<std::string> symbolised(std::string_view text);

}  // namespace quilo::crash::detail
