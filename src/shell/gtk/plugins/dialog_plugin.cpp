#include <gtk/gtk.h>

#include <memory>

#include "shell/fs_scope.hpp"
#include "shell/gtk/plugins/desktop_plugins.hpp"
#include "shell/gtk/plugins/gio_ptr.hpp"
#include "shell/plugin_registry.hpp"
#include "shell/plugins/plugin_support.hpp"

namespace quilo::shell {
namespace {

struct Picking {
  std::shared_ptr<CommandReply> reply;
  std::shared_ptr<FsScope> scope;
  bool directory;
  GtkFileChooserNative* chooser;
};

void picked(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Picking> picking(static_cast<Picking*>(data));
  if (response != GTK_RESPONSE_ACCEPT) {
    picking->reply->json("null");
  } else {
    gio::Text file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (!file) {
      picking->reply->json("null");
    } else {
      std::filesystem::path path(file.get());
      if (picking->directory) picking->scope->allow_picked_folder(path);
      picking->reply->json(Json(path.string()).dump(-1, ' ', false, Json::error_handler_t::replace));
    }
  }
  g_object_unref(picking->chooser);
}

GtkWindow* active_window() {
  auto* application = g_application_get_default();
  if (application == nullptr || !GTK_IS_APPLICATION(application)) return nullptr;
  return gtk_application_get_active_window(GTK_APPLICATION(application));
}

}  // namespace

void register_dialog_plugin() {
  register_plugin_command("dialog", "open", [](CommandCall& call, PluginContext& context) {
    auto arguments = plugin::arguments(call);
    if (!arguments) return call.reply->error(arguments.error());
    const auto& given = **arguments;
    auto directory = plugin::flag(given, "directory");
    auto multiple = plugin::flag(given, "multiple");
    auto title = plugin::opt_text(given, "title");
    auto default_path = plugin::opt_text(given, "defaultPath");
    for (const auto* failed :
         {directory ? nullptr : &directory.error(), multiple ? nullptr : &multiple.error(),
          title ? nullptr : &title.error(), default_path ? nullptr : &default_path.error()}) {
      if (failed) return call.reply->error(*failed);
    }
    if (*multiple) return call.reply->error("only one item can be picked");
    auto scope = context.shell.state<FsScope>();
    if (!scope) return call.reply->error("the file-system scope is not available");

    auto action = *directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    auto* chooser =
        gtk_file_chooser_native_new(title->value_or("").c_str(), active_window(), action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    if (*default_path) {
      if (auto start = normalise_page_path(**default_path); start) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start->c_str());
      }
    }
    auto* picking = new Picking{call.reply, std::move(scope), *directory, chooser};
    g_signal_connect(chooser, "response", G_CALLBACK(picked), picking);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  });
}

}  // namespace quilo::shell
