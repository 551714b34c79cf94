/*
 * Keeps the table of plug-in commands and routes page calls to their handlers. Plug-ins fill the
 * table through register_plugin_command; route_plugin_call then checks the page a call came from,
 * the grant for its window and the command's name, in that order. The URLs and paths of the grant
 * reach the handler in its PluginContext.
 */
#include <exception>
#include <map>
#include <mutex>
#include <utility>

#include "common/failure.hpp"
#include "shell/plugin_registry.hpp"
#include "shell/plugins/capabilities.hpp"

namespace quilo::shell {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, PluginHandler, std::less<>> handlers;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

void register_plugin_command(std::string_view plugin, std::string_view command, PluginHandler handler) {
  auto name = "plugin:" + std::string(plugin) + "|" + std::string(command);
  auto& self = registry();
  std::lock_guard lock(self.mutex);
  // A second registration under the same name replaces the first.
  self.handlers[name] = std::move(handler);
}

PluginHandler plugin_command(std::string_view name) {
  auto& self = registry();
  std::lock_guard lock(self.mutex);
  auto found = self.handlers.find(name);
  // The handler is copied out, so it runs without the lock and may itself use the registry.
  return found == self.handlers.end() ? PluginHandler() : found->second;
}

void route_plugin_call(CommandCall call, ShellHandle& shell, bool from_app_page) {
  if (!from_app_page) {
    call.reply->error(call.name +
                      " not allowed: plug-in commands are accepted only from the app's own pages");
    return;
  }
  // The grant comes before the lookup, so a name without one is "not allowed" whether or not it
  // exists.
  auto scope = resolve_grant(call.name, call.window_label, shell.folders());
  if (!scope) {
    call.reply->error(call.name + " not allowed on window \"" + call.window_label + "\"");
    return;
  }
  auto handler = plugin_command(call.name);
  if (!handler) {
    call.reply->error("Command " + call.name + " not found");
    return;
  }
  PluginContext context{shell, std::move(scope->urls), std::move(scope->paths)};
  // Kept apart so that an exception can still be answered if the handler moves the reply out of
  // `call`.
  auto reply = call.reply;
  try {
    handler(call, context);
  } catch (const std::exception& error) {
    record_failure(error.what(), call.name);
    reply->error(call.name + " failed: " + error.what());
  } catch (...) {
    record_failure("unknown exception", call.name);
    reply->error(call.name + " failed: unknown exception");
  }
}

}  // namespace quilo::shell
