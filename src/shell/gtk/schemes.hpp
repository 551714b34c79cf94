#pragma once
// The two URI schemes of the app's web context:
//   quilo://localhost/<path>  the embedded front end (assets::serve), pages
//                             with their Content-Security-Policy header;
//   ipc://localhost/<command> the front end's commands, as DESIGN.md fixes the
//                             wire format: JSON or raw bytes in, 200 JSON or
//                             octet-stream out, 400 text/plain for an error.
// App commands are taken only from top-level documents of quilo://localhost;
// plug-in commands ("plugin:...") go to the plug-in registry, which checks
// the capability. Error texts: "Command <name> not found" (no handler knows
// the name), "command <name> not allowed: app commands are accepted only from
// the app's own pages", "window \"<label>\" is gone" (the page went away
// before the answer), "command <name> ended without an answer", and those of
// ipc_request.hpp.
#include <webkit2/webkit2.h>

#include "shell/application.hpp"
#include "shell/gtk/gtk_shell.hpp"

namespace quilo::shell::gtk {

// Registers both schemes on `context` and marks them secure (the pages get a
// secure context) and CORS-enabled (pages on quilo:// call ipc://).
void register_app_schemes(WebKitWebContext* context, GtkShell& shell, CommandHandler commands);

}  // namespace quilo::shell::gtk
