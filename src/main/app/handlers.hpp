#pragma once
// The native core's reactions to the shell, attached by start-up:
//   on_second_launch  a second launch shows and focuses "main" (its arguments
//                     and folder are not used; launch links are the shell's)
//   remember_window   window geometry is kept for "main" only
//   on_window_event   destroying "main" destroys every "sign-in*" window
//   on_loop_event     one exit request is held back while a call is being
//                     recorded and "call" exists ("call-quit" is sent, "call"
//                     shown and focused); the exit runs the exit stops
// Failures to show, focus, destroy or send are ignored: none of them may keep
// the application from going on or from exiting.
#include <string>
#include <string_view>
#include <vector>

#include "shell/application.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::app {

void on_second_launch(shell::ShellHandle& shell, const std::vector<std::string>& args,
                      const std::string& cwd);
bool remember_window(std::string_view label);
void on_window_event(shell::ShellHandle& shell, shell::ShellWindow& window, shell::WindowEventKind kind);
void on_loop_event(shell::ShellHandle& shell, shell::LoopEvent& event);

}  // namespace quilo::app
