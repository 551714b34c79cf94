#pragma once
// Sign-in windows: the account host's own https page in a native window of
// its own (label "sign-in-<n>", title "Accedi", 520 × 760, private browsing
// data, no app scheme, no IPC, no bridge). When the page navigates to the
// callback scheme the URL goes to the front end and the window closes.
//
// Command sign_in_window(url, scheme), run as a task:
//   url     the https address of the sign-in page
//   scheme  the callback scheme, compared byte for byte with the (lower-case)
//           scheme of every navigation
//   Answers null once the window is shown. Errors:
//     the URL parser's text, e.g. "relative URL without a base", "empty host",
//       "invalid port number", "invalid domain character"
//     "Not a web address: <url as received>"  any scheme but https
//     "sign-in windows are not available"     no windowing backend installed
//     the windowing backend's text            the window could not be built
//   Every accepted call numbers its window with the next counter value and
//   asks all earlier sign-in windows to close; they then report nothing.
//
// Command sign_in_window_close(), run as a task: asks every window whose label
//   begins with "sign-in" to close. Answers null.
//
// Global events:
//   "auth-window-callback"  payload: the callback URL as text; the window
//                           then closes and never sends "auth-window-closed"
//   "auth-window-closed"    payload: null; the newest sign-in window went
//                           away before its callback
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "signin/navigation.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::signin {

inline constexpr std::string_view label_prefix = "sign-in";
inline constexpr std::string_view callback_event = "auth-window-callback";
inline constexpr std::string_view closed_event = "auth-window-closed";

// The number of the newest sign-in window; 0 before the first.
std::atomic<std::uint64_t>& sign_in_counter();

// What the windowing backend builds. It runs `allow` for every navigation
// before it happens (main loop) and `destroyed` once when the window goes.
struct WindowSpec {
  std::string label;
  std::string url;
  std::string title;
  double width;
  double height;
  std::function<bool(std::string_view target_url, NavigationKind kind)> allow;
  std::function<void()> destroyed;
};

// Builds the window hidden, registers it with the shell, places it on the
// monitor of "main" (see placement.hpp), shows and focuses it; waits for the
// main loop. Installed by the GTK backend at start.
using WindowOpener = std::function<Result<void>(const WindowSpec&)>;
void set_window_opener(WindowOpener opener);

Result<void> sign_in_window(shell::ShellHandle& shell, const std::string& url, const std::string& scheme);
void close_sign_in_windows(shell::ShellHandle& shell);

}  // namespace quilo::signin
