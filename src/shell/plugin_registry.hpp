#pragma once
// Plug-in commands ("plugin:<plugin>|<command>") are routed by the shell, not
// by the application's dispatcher. Each plug-in registers its commands here at
// start; the shell hands every call whose name begins "plugin:" to
// `route_plugin_call`, which checks the capability (window label, grant,
// scope) before the handler runs.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/command_call.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::shell {

// What a plug-in command is given besides the call itself.
struct PluginContext {
  ShellHandle& shell;
  // The scope entries that the matching grants give this command (already
  // resolved: folder variables expanded), for plug-ins that check scopes.
  std::vector<std::string> allowed_urls;
  std::vector<std::filesystem::path> allowed_paths;  // "/**" kept as a suffix of the text form
};

// Answers through `call.reply` exactly once (possibly later, from a worker).
using PluginHandler = std::function<void(CommandCall& call, PluginContext& context)>;

// Registers "plugin:<plugin>|<command>"; a later registration replaces an earlier one.
void register_plugin_command(std::string_view plugin, std::string_view command, PluginHandler handler);

// The handler registered for "plugin:<plugin>|<command>", or an empty one; for
// tests that drive a plug-in with a scope of their own.
PluginHandler plugin_command(std::string_view name);

// Handles a "plugin:..." call: refuses it (through the reply) when no grant
// admits it for this window, when the page is not one of the app's own, or
// when no plug-in registered it; otherwise runs the handler. `from_app_page`
// is true only for top-level documents of quilo://localhost.
void route_plugin_call(CommandCall call, ShellHandle& shell, bool from_app_page);

}  // namespace quilo::shell
