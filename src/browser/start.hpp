#pragma once
// Bringing up the review browser for one profile: launch with a debugging
// port of the browser's choosing, wait for "DevToolsActivePort", connect,
// start the reader and writer, attach one page and bring it to the front.
// Blocks the calling thread (it runs inside a task on the blocking pool).
//
// Errors:
//   the texts of launch()
//   "La finestra della revisione è ancora aperta. Chiudila e riprova: la revisione ne ha bisogno."
//                                        (the browser ended before publishing its port)
//   "The browser didn't open its debugging port in time."   (20 s; the browser is killed)
//   "Couldn't connect to the browser: <client error>"       (the browser is killed)
//   the error of a failed attach call (Session::send's texts; the browser is killed)
#include <filesystem>
#include <memory>

#include "browser/devtools_socket.hpp"
#include "browser/session.hpp"
#include "common/result.hpp"

namespace quilo::browser {

Result<std::shared_ptr<Session>> start(const std::filesystem::path& executable,
                                       const std::filesystem::path& profile, EventCallback on_event);

inline constexpr const char* browser_still_open_text =
    "La finestra della revisione è ancora aperta. Chiudila e riprova: la revisione ne ha bisogno.";

}  // namespace quilo::browser
