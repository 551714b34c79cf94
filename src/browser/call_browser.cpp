/*
 * Builds the call browser's command line and starts it with two pipes as its debugging channel.
 * The launch creates the folders, opens the pipes, spawns the child with the far ends and gives
 * the near ends to open_pipe, whose socket is returned beside the child. A failure at any step
 * returns a text, and the descriptors are closed by their holders.
 */
#include "browser/call_browser.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "browser/devtools_pipe.hpp"
#include "browser/profile.hpp"
#include "process/fd.hpp"

namespace quilo::browser {

std::filesystem::path call_profile(const std::filesystem::path& app_data) {
  return app_data / "call-browser" / "profile";
}

std::filesystem::path call_config(const std::filesystem::path& app_data) {
  return app_data / "call-browser" / "config";
}

std::vector<std::string> call_browser_args(const CallBrowserPlan& plan) {
  std::vector<std::string> args{
      "--user-data-dir=" + call_profile(plan.app_data).string(),
      "--remote-debugging-pipe",
      "--no-first-run",
      "--no-default-browser-check",
      "--class=" + plan.window_class,
      std::string("--host-resolver-rules=MAP ") + call_host + " ~NOTFOUND",
      "--window-size=980,660",
      // The profile keeps no passwords; without this the browser asks the
      // desktop's keyring before its first request, which can prompt or hang.
      "--password-store=basic",
  };
  if (plan.as_root) args.push_back("--no-sandbox");
  args.insert(args.end(), plan.extra.begin(), plan.extra.end());
  args.push_back(std::string("--app=") + call_start_page);
  return args;
}

Result<CallBrowser> launch_call_browser(const CallBrowserPlan& plan) {
  if (auto made = create_profile(call_profile(plan.app_data)); !made) return fail(made.error());
  if (auto made = create_profile(call_config(plan.app_data)); !made) return fail(made.error());

  int to_browser[2];
  int from_browser[2];
  // Close-on-exec keeps these ends out of other children of the application; the browser gets its
  // two through command.pass.
  if (::pipe2(to_browser, O_CLOEXEC) != 0) {
    return fail("Couldn't start the browser: " + process::system_text(errno));
  }
  // Wrapped before the second pipe is opened, so a failure there closes this pair.
  process::Fd browser_reads(to_browser[0]), we_write(to_browser[1]);
  if (::pipe2(from_browser, O_CLOEXEC) != 0) {
    return fail("Couldn't start the browser: " + process::system_text(errno));
  }
  process::Fd we_read(from_browser[0]), browser_writes(from_browser[1]);

  process::Command command;
  command.program = plan.executable;
  command.args = call_browser_args(plan);
  command.env.set("CHROME_CONFIG_HOME", call_config(plan.app_data).string());
  command.own_group = true;
  // The order matters: the browser reads fd 3 and writes fd 4, so its reading end is passed first.
  command.pass.push_back(std::move(browser_reads));
  command.pass.push_back(std::move(browser_writes));
  auto child = process::spawn(std::move(command));
  if (!child) return fail("Couldn't start the browser: " + child.error());

  auto pipe = open_pipe(std::move(we_write), std::move(we_read));
  if (!pipe) {
    // The browser is already running here. Killing the group also reaches helpers it started
    // there, and the wait reaps the child.
    child->kill_group();
    (void)child->wait();
    return fail("Couldn't start the browser: " + pipe.error());
  }
  return CallBrowser{std::move(*child), std::move(*pipe)};
}

}  // namespace quilo::browser
