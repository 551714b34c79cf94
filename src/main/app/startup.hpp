#pragma once
// Start-up: assembles the application in its fixed order and runs it.
//
//   1. the shell's builder
//   2. single instance, with the second-launch handler
//   3. the command dispatcher
//   4. the archive's managed state (Vavezoru: start lock free, no engine)
//   5. the plug-ins, in order: (deep link and the core services are the
//      shell's own) opener, dialog, os, process, notification, HTTP client,
//      file system
//   setup, when the loop runs and "main" exists: the crash handler, then the
//      updater plug-in (its failure ends the app)
//   6. window state, for "main" only
//   7. the setup routine, then the window-event handler
//   8. the application context, built on a thread with an 8 MiB stack
//   9. the application, built with that context
//  10. the event loop with the run-event handler, until exit
//
// Failures, written to standard error:
//   "unable to create thread with 8MiB stack"          -> exit status 101
//   "the application context failed during creation: <why>" -> exit status 101
//   "error while building the Quilo app: <why>"        -> exit status 101
//   "Failed to setup app: <why>" (after "main" exists)  -> exit status 101
#include <functional>

#include "common/result.hpp"
#include "shell/application.hpp"

namespace quilo::app {

using ContextMaker = std::function<Result<shell::AppContext>()>;

struct StartOptions {
  ContextMaker make_context;
  // Start with WebKitWebDriver allowed to drive "main" (builds with automation).
  bool automation = false;
  // Commands tried after the dispatcher's table (test programs only).
  shell::CommandHandler extra_commands;
  // Runs after the crash handler is installed (test programs only).
  shell::SetupRoutine extra_setup;
};

int run_app(int argc, char** argv, StartOptions options);

// Runs `work` on a new thread with an 8 MiB stack and waits for it to end.
// Fails with "unable to create thread with 8MiB stack".
Result<void> run_with_large_stack(std::function<void()> work);

}  // namespace quilo::app
