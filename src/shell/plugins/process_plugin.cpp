/*
 * Remembers how the program was started and serves the process plug-in's exit and restart
 * commands. remember_launch fills one process-wide record, which relaunch_self later turns into an
 * execv call. The command handlers share the ExitPath given at registration and act only through
 * its two functions.
 */
#include "shell/plugins/process_plugin.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "shell/plugin_registry.hpp"
#include "shell/plugins/plugin_support.hpp"

namespace quilo::shell {
namespace {

// One lock covers both fields, so relaunch_self cannot pair the path of one remember_launch call
// with the arguments of another.
struct Launch {
  std::mutex mutex;
  std::filesystem::path executable;
  std::vector<std::string> arguments;
};

Launch& launch() {
  static Launch instance;
  return instance;
}

// Gives an empty path when the link cannot be read. Once the file has been replaced, Linux adds "
// (deleted)" to the link's text, which is why a remembered path wins over a late read.
std::filesystem::path own_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace

void remember_launch(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  remember_launch(own_executable(), std::move(arguments));
}

void remember_launch(std::filesystem::path executable, std::vector<std::string> arguments) {
  std::lock_guard lock(launch().mutex);
  launch().executable = std::move(executable);
  launch().arguments = std::move(arguments);
}

std::filesystem::path launched_executable() {
  std::lock_guard lock(launch().mutex);
  return launch().executable.empty() ? own_executable() : launch().executable;
}

Result<void> relaunch_self() {
  std::filesystem::path executable;
  std::vector<std::string> arguments;
  {
    std::lock_guard lock(launch().mutex);
    executable = launch().executable.empty() ? own_executable() : launch().executable;
    arguments = launch().arguments;
  }
  // With no arguments remembered, the path itself serves as argv[0].
  if (arguments.empty()) arguments.push_back(executable.string());
  std::vector<char*> argv;
  // These pointers lead into the strings of `arguments`, which must stay unchanged until execv.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ::execv(executable.c_str(), argv.data());
  return fail("cannot restart " + executable.string() + ": " + std::strerror(errno));
}

void register_process_plugin(ExitPath exit_path) {
  auto path = std::make_shared<ExitPath>(std::move(exit_path));
  register_plugin_command("process", "exit", [path](CommandCall& call, PluginContext&) {
    auto arguments = ArgReader::object_of(call);
    if (!arguments) {
      call.reply->error(arguments.error());
      return;
    }
    auto code = plugin::reader(**arguments).opt_i64("code");
    if (!code) {
      call.reply->error(code.error());
      return;
    }
    // The answer goes out first, because the next call ends the event loop.
    call.reply->json("null");
    path->exit(static_cast<int>(code->value_or(0)));
  });
  register_plugin_command("process", "restart", [path](CommandCall& call, PluginContext&) {
    auto restarted = path->restart();
    call.reply->error(restarted ? "the application could not restart" : restarted.error());
  });
}

}  // namespace quilo::shell
