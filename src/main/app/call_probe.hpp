#pragma once
// Test builds only (QUILO_AUTOMATION): the command "automation_call_probe",
// which the main window's tests send to read what the call page in the
// browser shows. WebKitWebDriver drives the webview windows; the browser's
// page has no driver and its debugging pipe is the app's alone, so the app
// reads it. Two fixed expressions, nothing else the caller can choose: what
// the page shows ({}), and how its requests and a frame's binding call are
// answered ({"probe": "requests"}).
#include "shell/command_call.hpp"
#include "shell/application.hpp"

namespace quilo::app {

shell::CommandHandler call_probe_commands();

}  // namespace quilo::app
