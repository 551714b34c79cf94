#pragma once
// The browser that hosts the call window where the webview cannot hold a
// call. It runs with a profile of its own under the application data folder
// (never the review's), its configuration folder beside it (the browser
// writes its crash folder there instead of under ~/.config), in a process
// group of its own that ends with the application, and it speaks the
// debugging protocol over fds 3 and 4 only: no TCP port, no port file.
//
// It starts on a data: page: a real address on the command line would be
// fetched before the controller could intercept it.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "browser/devtools_socket.hpp"
#include "common/result.hpp"
#include "process/child.hpp"

namespace quilo::browser {

// The made-up origin the call pages are served from. ".invalid" never
// resolves; the browser is also told never to ask DNS for it.
inline constexpr const char* call_host = "call.quilo.invalid";
inline constexpr const char* call_origin = "https://call.quilo.invalid";
inline constexpr const char* call_start_page = "data:text/html,<title>Quilo</title>";

struct CallBrowserPlan {
  std::filesystem::path executable;
  std::filesystem::path app_data;
  std::string window_class;        // the application's, so the taskbar groups the window with it
  bool as_root = false;            // the sandbox cannot run as root (CI)
  std::vector<std::string> extra;  // added before the start page
};

// Where the browser keeps its profile and its configuration.
std::filesystem::path call_profile(const std::filesystem::path& app_data);
std::filesystem::path call_config(const std::filesystem::path& app_data);

// The command line after the program's name.
std::vector<std::string> call_browser_args(const CallBrowserPlan& plan);

struct CallBrowser {
  process::Child child;
  std::shared_ptr<DevtoolsSocket> pipe;  // reader not started yet
};

// Creates both folders (0700) and starts the browser.
// Errors: "Can't prepare the browser profile: <system error>",
//         "Couldn't start the browser: <system error>".
Result<CallBrowser> launch_call_browser(const CallBrowserPlan& plan);

}  // namespace quilo::browser
