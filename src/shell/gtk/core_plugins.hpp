#pragma once
// The shell's core plug-in commands, as the front end uses them (see README.md
// in this folder for the arguments and answers of each). Every handler runs
// on the main thread, inside the IPC request, after the capability check.
//
//   plugin:event|listen        {event, target: label|null, handler: callback number} -> listener id
//   plugin:event|unlisten      {event, eventId} -> null
//   plugin:event|emit          {event, payload} -> null (every listener)
//   plugin:event|emit_to       {target: label, event, payload} -> null (listeners in that window)
//   plugin:window|<command>    {label, ...}: the window is `label`, else the caller's window
//     getters: title, is_visible, is_focused, is_fullscreen, is_maximized, is_resizable,
//              inner_size, outer_size ({width, height}, logical pixels), scale_factor
//     actions: show, set_focus, close, destroy, center, start_dragging,
//              set_size {value: {width, height}}, set_resizable {value}, set_always_on_top {value},
//              set_fullscreen {value}
//   plugin:window|get_all_windows              -> labels
//   plugin:webview|create_webview_window       {options: {label, url, title?, width?, height?, minWidth?,
//                                               minHeight?, resizable?, focus?, alwaysOnTop?, center?,
//                                               visible?, dataStoreIdentifier?, browser?}} -> null
//                                              with `browser` the call window ("call", an address under
//                                              "/call") opens in a Chromium-family browser instead,
//                                              answered once its page is up; a webview window of that
//                                              label (the ringing panel) closes then
//   plugin:webview|get_all_webviews            -> labels
//   plugin:app|version / name / identifier     -> text
//   plugin:path|resolve_directory {directory: AppData|AppConfig|AppLocalData|AppCache|AppLog|Download|Home,
//                                  path?}      -> absolute path text
//   plugin:path|join {paths}, basename {path, ext?}, dirname {path}, extname {path},
//              normalize {path}, is_absolute {path}
//   plugin:deep-link|get_current               -> URLs the app was started with, or null
//
// Error texts: "invalid args `<key>` for command `<command>`: <what>",
// "window \"<label>\" not found", "window \"<label>\" is gone", "unknown
// directory: <name>", "a separate webview data store is not supported",
// "only the call window opens in the browser", "no Chromium-family browser
// is installed", "The browser closed.", and those of create_app_window
// (app_window.hpp) and CallPage::open (call_page.hpp).
#include <string>
#include <vector>

#include "shell/gtk/gtk_shell.hpp"

namespace quilo::shell::gtk {

void register_core_plugins(std::vector<std::string> launch_urls);

}  // namespace quilo::shell::gtk
