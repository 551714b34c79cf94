/*
 * Answers the page's `dialog` `open` command with a native GTK file chooser. The command checks
 * its arguments, shows the chooser and returns at once; the answer is given later, from the
 * chooser's "response" signal. A heap record carries the reply, the scope and the chooser across
 * that gap, and the signal handler takes it over and frees it. The page gets one path, a list of
 * paths when several may be picked, or null when the dialog is dismissed.
 */
#include <gtk/gtk.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "shell/fs_scope.hpp"
#include "shell/desktop_plugins.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/plugin_registry.hpp"
#include "shell/plugins/plugin_support.hpp"

namespace quilo::shell {
namespace {

// Owns the chooser for as long as it is open: no other reference is kept here, so deleting the
// record early would take the dialog down without an answer.
struct Picking {
  std::shared_ptr<CommandReply> reply;
  std::shared_ptr<FsScope> scope;
  bool directory;
  bool multiple;
  gtk::Owned<GtkFileChooserNative, g_object_unref> chooser;  // freed once the answer is given
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// "filters": [{name, extensions}], each extension 1-16 ASCII letters and digits
// (no dot); absent or null is none.
Result<std::vector<FileFilter>> read_filters(const Json& given) {
  std::vector<FileFilter> out;
  auto found = given.find("filters");
  if (found == given.end() || found->is_null()) return out;
  if (!found->is_array()) return std::unexpected("invalid args `filters`: expected a list");
  for (const auto& item : *found) {
    // For an item that is not an object both lookups become `end()`. The test below asks
    // `is_object()` first, so neither iterator is read in that case.
    auto name = item.is_object() ? item.find("name") : item.end();
    auto extensions = item.is_object() ? item.find("extensions") : item.end();
    if (!item.is_object() || name == item.end() || !name->is_string() || extensions == item.end() ||
        !extensions->is_array()) {
      return std::unexpected("invalid args `filters`: each needs a name and a list of extensions");
    }
    FileFilter filter{name->get<std::string>(), {}};
    for (const auto& extension : *extensions) {
      if (!extension.is_string())
        return std::unexpected("invalid args `filters`: an extension is not a text");
      auto text = extension.get<std::string>();
      // "pdf" passes; "tar.gz" fails on its dot and a text of 17 letters on its length. The rule
      // also keeps glob characters such as `*` and `[` out of the pattern built from the extension
      // later.
      bool plain = !text.empty() && text.size() <= 16;
      // `isalnum` depends on the locale, so the `0x80` test holds the rule to ASCII. `unsigned
      // char` keeps the argument in the range the function accepts.
      for (unsigned char c : text) plain = plain && std::isalnum(c) != 0 && c < 0x80;
      if (!plain) return std::unexpected("invalid args `filters`: an extension must be letters and digits");
      filter.extensions.push_back(std::move(text));
    }
    out.push_back(std::move(filter));
  }
  return out;
}

// GTK 3 matches patterns in letter case; "pdf" becomes "*.[pP][dD][fF]" so that
// "Relazione.PDF" is offered too.
std::string any_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (unsigned char c : extension) {
    // Digits have no case and are copied as they are: "mp3" gives "*.[mM][pP]3".
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

// A Linux file name may hold bytes that are not UTF-8. The `replace` handler swaps them for the
// replacement character; the default handler would throw, here inside a GTK callback.
std::string path_json(const gchar* file) {
  return Json(std::filesystem::path(file).string()).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void reply_many(Picking& picking, GtkFileChooser* chooser) {
  // The list and its strings both belong to the caller, hence the full free below. A null list
  // skips the loop and answers `[]`.
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  Json list = Json::array();
  for (GSList* item = files; item; item = item->next) {
    list.push_back(std::filesystem::path(static_cast<const gchar*>(item->data)).string());
  }
  g_slist_free_full(files, g_free);
  picking.reply->json(list.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void picked(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes the record back from the signal, so every branch frees it and the chooser on return.
  std::unique_ptr<Picking> picking(static_cast<Picking*>(data));
  if (response != GTK_RESPONSE_ACCEPT) {
    picking->reply->json("null");
  } else if (picking->multiple) {
    reply_many(*picking, GTK_FILE_CHOOSER(dialog));
  } else {
    gtk::GCharPtr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (!file) {
      picking->reply->json("null");
    } else {
      std::filesystem::path path(file.get());
      // Done before the reply, so the folder is already in the scope when the page learns its
      // path.
      if (picking->directory) picking->scope->allow_picked_folder(path);
      picking->reply->json(path_json(file.get()));
    }
  }
}

// Null is a usable result: the chooser then opens without a parent window.
GtkWindow* active_window() {
  auto* application = g_application_get_default();
  if (application == nullptr || !GTK_IS_APPLICATION(application)) return nullptr;
  return gtk_application_get_active_window(GTK_APPLICATION(application));
}

}  // namespace

void register_dialog_plugin() {
  register_plugin_command("dialog", "open", [](CommandCall& call, PluginContext& context) {
    auto arguments = ArgReader::object_of(call);
    if (!arguments) return call.reply->error(arguments.error());
    const auto& given = **arguments;
    const auto args = plugin::reader(given);
    auto directory = args.flag_or("directory", false);
    auto multiple = args.flag_or("multiple", false);
    auto title = args.opt_text("title");
    auto default_path = args.opt_text("defaultPath");
    // Gathers the four results as error pointers, null for a success, and reports the first
    // failure in this order. Past the loop all four hold values and can be dereferenced.
    for (const auto* failed :
         {directory ? nullptr : &directory.error(), multiple ? nullptr : &multiple.error(),
          title ? nullptr : &title.error(), default_path ? nullptr : &default_path.error()}) {
      if (failed) return call.reply->error(*failed);
    }
    // Several files, never several folders: a picked folder joins the scope.
    if (*multiple && *directory) return call.reply->error("only one item can be picked");
    // Read for a folder pick too, so a malformed list is refused there as well, although filters
    // are applied only when picking files.
    auto filters = read_filters(given);
    if (!filters) return call.reply->error(filters.error());
    auto scope = context.shell.state<FsScope>();
    if (!scope) return call.reply->error("the file-system scope is not available");

    auto action = *directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    auto* chooser =
        gtk_file_chooser_native_new(title->value_or("").c_str(), active_window(), action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), *multiple ? TRUE : FALSE);
    if (!*directory) {
      for (const auto& filter : *filters) {
        auto* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const auto& extension : filter.extensions) {
          gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(extension).c_str());
        }
        // A new filter starts with a floating reference, which the chooser takes over, so it is
        // not released here.
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), gtk_filter);
      }
    }
    if (*default_path) {
      // A default path that cannot be normalised is ignored, and the dialog still opens.
      if (auto start = normalise_page_path(**default_path); start) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start->c_str());
      }
    }
    // The raw pointer passes to the "response" handler, which deletes it. Connect before showing,
    // so that no response can be missed.
    auto* picking = new Picking{call.reply, std::move(scope), *directory, *multiple,
                                gtk::Owned<GtkFileChooserNative, g_object_unref>(chooser)};
    g_signal_connect(chooser, "response", G_CALLBACK(picked), picking);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  });
}

}  // namespace quilo::shell
