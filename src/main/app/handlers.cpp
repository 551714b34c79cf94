/*
 * Reacts to a second launch, window events and exit. An exit requested while a call is being
 * recorded is held so that the call window can respond, and the exit stops run when the loop
 * really ends.
 */
#include "main/app/handlers.hpp"

#include "main/call_guard.hpp"
#include "main/exit_stops.hpp"

namespace quilo::app {

namespace {

constexpr std::string_view main_label = "main";
constexpr std::string_view call_label = "call";
constexpr std::string_view sign_in_prefix = "sign-in";

void show_and_focus(shell::ShellWindow& window) {
  (void)window.show();
  (void)window.set_focus();
}

}  // namespace

void on_second_launch(shell::ShellHandle& shell, const std::vector<std::string>&, const std::string&) {
  if (auto main = shell.window(main_label)) show_and_focus(*main);
}

bool remember_window(std::string_view label) { return label == main_label; }

void on_window_event(shell::ShellHandle& shell, shell::ShellWindow& window, shell::WindowEventKind kind) {
  if (kind != shell::WindowEventKind::destroyed || window.label() != main_label) return;
  // Sign-in windows do not outlive the main window; a call window is left open.
  for (const auto& other : shell.windows()) {
    if (other->label().starts_with(sign_in_prefix)) (void)other->destroy();
  }
}

void on_loop_event(shell::ShellHandle& shell, shell::LoopEvent& event) {
  switch (event.kind()) {
    case shell::LoopEvent::Kind::exit_requested: {
      // Read and cleared in one step: one recording mark holds back one request.
      if (!call_recording().exchange(false)) return;
      auto call = shell.window(call_label);
      // Without a call window nothing could answer "call-quit", so the exit goes ahead, with the
      // mark already cleared.
      if (!call) return;
      event.hold();
      shell.emit("call-quit", nullptr);
      show_and_focus(*call);
      return;
    }
    case shell::LoopEvent::Kind::exit:
      run_exit_stops();
      return;
  }
}

}  // namespace quilo::app
