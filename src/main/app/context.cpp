/*
 * Fills the application context from generated constants and connects it to the embedded front
 * end. A front end without its bridge script or start page gives an error instead of a context.
 */
#include "main/app/context.hpp"

#include <app_context.hpp>

#include "shell/assets.hpp"

namespace quilo::app {

Result<shell::AppContext> build_app_context() {
  shell::AppContext context;
  context.bundle_id = app_context::bundle_id;
  context.product_name = app_context::product_name;
  context.version = app_context::version;
  context.deep_link_schemes = {std::string(app_context::deep_link_scheme)};
  const auto& window = app_context::main_window;
  context.main_window.label = window.label;
  context.main_window.url = window.url;
  context.main_window.title = window.title;
  context.main_window.width = window.width;
  context.main_window.height = window.height;
  context.main_window.min_width = window.min_width;
  context.main_window.min_height = window.min_height;
  context.main_window.center = window.center;
  context.main_window.resizable = window.resizable;
  context.updater_endpoint = app_context::updater_endpoint;
  context.updater_pubkey = app_context::updater_pubkey;
  // Pages are looked up by path when asked for, while the three scripts below are fetched once,
  // here.
  context.assets.serve = [](std::string_view path) { return shell::assets::serve(path); };
  context.assets.bridge_script = shell::assets::bridge_script();
  context.assets.opener_script = shell::assets::opener_script();
  context.assets.call_bridge_script = shell::assets::call_bridge_script();
  // The checks come last because they read the assets set above; the second one calls the serve
  // function just stored.
  if (context.assets.bridge_script.empty()) return fail("the embedded front end has no IPC bridge script");
  if (!context.assets.serve("/")) return fail("the embedded front end has no start page");
  return context;
}

}  // namespace quilo::app
