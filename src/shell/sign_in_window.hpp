#pragma once
// The sign-in windows: installs the window backend that the sign-in commands
// use (signin::set_window_opener). The windows themselves are built by the
// toolkit backend (gtk/sign_in_window.cpp).
//
// Each window: its own ephemeral WebKitWebContext (no cookies, storage or
// cache shared or kept; no app scheme), no user scripts, no IPC; registered
// with the shell by label; sized and centred on the monitor of "main"; every
// navigation passes the sign-in navigation rules first.
namespace quilo::shell {

void install_sign_in_windows();

}  // namespace quilo::shell
