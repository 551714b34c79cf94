#pragma once
// Routes one "plugin:" call through the real registry and capability check, as
// the shell does for a page, and waits for its answer.
#include <memory>
#include <string>

#include "common/json.hpp"
#include "plugins/reply_recorder.hpp"
#include "shell/plugin_registry.hpp"

namespace quilo::testing {

inline PluginAnswer call_plugin(shell::ShellHandle& shell, std::string name, shell::CommandCall call_template,
                                std::string window = "main", bool from_app_page = true) {
  auto reply = std::make_shared<ReplyRecorder>();
  call_template.name = std::move(name);
  call_template.window_label = std::move(window);
  call_template.reply = reply;
  shell::route_plugin_call(std::move(call_template), shell, from_app_page);
  auto answer = reply->wait();
  if (!answer) return {PluginAnswer::Kind::error, "no answer within the limit", {}};
  return *answer;
}

inline PluginAnswer call_plugin(shell::ShellHandle& shell, std::string name, Json arguments,
                                std::string window = "main", bool from_app_page = true) {
  shell::CommandCall call;
  call.payload = std::move(arguments);
  return call_plugin(shell, std::move(name), std::move(call), std::move(window), from_app_page);
}

}  // namespace quilo::testing
