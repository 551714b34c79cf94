#pragma once
// The plug-ins that reach the desktop: opener (default handlers, the file
// manager), dialog (the folder picker) and notification (the desktop's
// notification service). Their handlers run on the main loop, where the shell
// routes plug-in calls, and answer from GLib callbacks on the same loop.
//
// opener ("plugin:opener|<command>"):
//   open_url {url} -> null: opens in the system's handler. Only URLs of the
//     command's scope ("mailto:", "tel:", "http:", "https:"); others:
//     "url not allowed on the configured scope: <url>"
//   open_path {path} -> null: opens a file below the Downloads folder with its
//     default application; a file that could run (an executable bit, a script,
//     a .desktop entry, a binary, an installer or package) is revealed in the
//     file manager instead, since downloads come from other people. Others:
//     "path not allowed on the configured scope: <path>"
//   reveal_item_in_dir {path} -> null: shows the item in the file manager
//     (org.freedesktop.FileManager1.ShowItems), else opens its folder
//   Errors also: the path texts of normalise_page_path; "cannot open <what>: <reason>"
//
// dialog ("plugin:dialog|open"):
//   {directory?, multiple? (refused), title?, defaultPath?} -> the picked path or
//     null when cancelled. A picked folder joins the file-system scope for this
//     run (itself and its direct entries).
//   Errors: "only one item can be picked"; "the file-system scope is not available"
//
// notification ("plugin:notification|<command>"):
//   is_permission_granted -> bool; permission_state, request_permission ->
//     "granted" when a notification service is on the session bus (or can be
//     started there), else "denied"
//   notify {options: {title, body?}} -> null.
//   Errors: "missing argument options.title"; "the notification could not be shown: <reason>"
#include <string>
#include <string_view>

namespace quilo::shell {

void register_opener_plugin();
void register_dialog_plugin();
void register_notification_plugin(std::string app_name);

// Whether opening `path` could run code rather than show a document.
bool could_run(const std::string& path);

}  // namespace quilo::shell
