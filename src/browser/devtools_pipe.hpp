#pragma once
// The debugging protocol over a pair of pipes (the browser started with
// "--remote-debugging-pipe" reads fd 3 and writes fd 4): NUL-framed JSON, no
// TCP port, so no other local process can reach the browser.
//
// A reader thread hands answers to the waiting calls and everything else to
// the event callback; a writer thread sends the queue in order. The
// connection ends at the browser's end of file, at a read or write failure,
// at a message that is not JSON (a text cut short by the browser's end
// included) or at one longer than the limit: then every waiting call is
// released, the browser's input is closed, and the event callback gets
// {"method":"closed"} once. The writer ends with the last reference to the
// pipe, after the queued messages, and closes the browser's input.
#include <cstddef>
#include <memory>

#include "browser/devtools_socket.hpp"
#include "process/fd.hpp"

namespace quilo::browser {

// Longer than any answer or binding call a call window produces (a recorder
// chunk travels as base64 in one binding call).
inline constexpr std::size_t pipe_message_limit = 64u << 20;

// `to_browser` is our end of the browser's fd 3, `from_browser` of its fd 4.
// Error: the system's text when a thread cannot be started.
Result<std::shared_ptr<DevtoolsSocket>> open_pipe(process::Fd to_browser, process::Fd from_browser,
                                                  std::size_t limit = pipe_message_limit);

}  // namespace quilo::browser
