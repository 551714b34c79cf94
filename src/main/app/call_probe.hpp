#pragma once
// Test builds only (QUILO_AUTOMATION): the command "automation_call_probe",
// which the main window's tests send to read what the call page in the
// browser shows. WebKitWebDriver drives the webview windows; the browser's
// page has no driver and its debugging pipe is the app's alone, so the app
// reads it: one fixed, read-only expression, nothing the caller can choose.
#include "shell/command_call.hpp"
#include "shell/application.hpp"

namespace quilo::app {

shell::CommandHandler call_probe_commands();

}  // namespace quilo::app
