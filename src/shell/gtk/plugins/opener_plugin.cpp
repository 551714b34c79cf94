/*
 * Opens URLs and files with the user's default application, and shows files in the file manager.
 * Launching and revealing are both asynchronous: a heap record with the reply travels as callback
 * data, and the callback that receives it frees it or passes it on. A reveal first asks the file
 * manager over the session bus and falls back to opening the containing folder when that fails.
 * `open_path` joins the two ways: a file that could run as a program is revealed, anything else is
 * launched.
 */
#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>

#include "shell/fs_scope.hpp"
#include "shell/desktop_plugins.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/plugin_registry.hpp"
#include "shell/plugins/capabilities.hpp"
#include "shell/plugins/plugin_support.hpp"

namespace quilo::shell {
namespace {

using Reply = std::shared_ptr<CommandReply>;

// A reply carried through a GLib callback's user data.
struct Pending {
  Reply reply;
  // For a reveal this must be the plain path, because `got_bus` builds the item's URI from it. For
  // a launch it serves only the error text.
  std::string what;
  std::string fallback_uri;  // reveal: the folder to open when no file manager answers
};

void launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  gtk::GErrorPtr error;
  // Success means that the handler was launched; what the application then does with the URI is
  // not reported.
  if (g_app_info_launch_default_for_uri_finish(result, error.out())) {
    pending->reply->json("null");
    return;
  }
  pending->reply->error("cannot open " + pending->what + ": " + (error ? error->message : "no application"));
}

void launch_default(std::string uri, Reply reply, std::string what) {
  auto* pending = new Pending{std::move(reply), std::move(what), {}};
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, launched, pending);
}

std::string file_uri(const std::string& path) {
  gtk::GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? std::string(uri.get()) : std::string();
}

void shown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  gtk::GErrorPtr error;
  gtk::GVariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (answer) {
    pending->reply->json("null");
    return;
  }
  // Any failure, a timeout included, leads to the folder instead of an error. The reply moves into
  // the new record, so the call is still answered once, by `launched`.
  launch_default(pending->fallback_uri, std::move(pending->reply), pending->what);
}

void got_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  gtk::GErrorPtr error;
  gtk::Owned<GDBusConnection, g_object_unref> bus(g_bus_get_finish(result, error.out()));
  if (!bus) {
    // With no session bus there is no file manager to ask, so the folder is opened straight away.
    launch_default(pending->fallback_uri, std::move(pending->reply), pending->what);
    return;
  }
  auto item_uri = file_uri(pending->what);
  const gchar* uris[] = {item_uri.c_str(), nullptr};
  // `^as` copies the null-terminated array into the variant, so `uris` and `item_uri` may go out
  // of scope while the call is pending. With no reply type given, any successful reply counts.
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, shown, pending.release());
}

void reveal(const std::filesystem::path& path, Reply reply) {
  // "/home/a/b.txt" falls back to "/home/a"; a bare name without a parent falls back to itself.
  auto folder = path.has_parent_path() ? path.parent_path() : path;
  auto* pending = new Pending{std::move(reply), path.string(), file_uri(folder.string())};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, got_bus, pending);
}

std::string lower(std::string text) {
  // `unsigned char` keeps bytes above 0x7F from reaching `tolower` as negative values.
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Both path commands read their argument here, so checks, launches and reveals all work on the
// same normalised path.
Result<std::filesystem::path> path_argument(CommandCall& call) {
  auto arguments = ArgReader::object_of(call);
  if (!arguments) return fail(arguments.error());
  auto text = plugin::reader(**arguments).text("path");
  if (!text) return fail(text.error());
  return normalise_page_path(*text);
}

}  // namespace

// Tells whether opening the file might run it, by four tests: execute permission, name ending, a
// `#!` start and the guessed content type. The first match decides. A file that cannot be read
// still goes through the tests on its name.
bool could_run(const std::string& path) {
  struct stat info {};
  // Any one of the owner, group and other execute bits is enough. Directories carry these bits
  // too, hence the regular-file test; `stat` follows links, so the target's mode counts.
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0) return true;
  // Types whose default handler runs what they hold: scripts, programs,
  // packages and installers, launchers and web-start descriptors.
  static constexpr std::string_view extensions[] = {
      ".sh",   ".bash",       ".zsh", ".csh",         ".tcsh",       ".ksh",         ".fish", ".command",
      ".run",  ".bin",        ".elf", ".desktop",     ".exe",        ".msi",         ".msp",  ".msix",
      ".appx", ".appxbundle", ".bat", ".cmd",         ".com",        ".ps1",         ".psm1", ".vbs",
      ".vbe",  ".js",         ".jse", ".wsf",         ".wsh",        ".hta",         ".pif",  ".cpl",
      ".reg",  ".scr",        ".lnk", ".application", ".xbap",       ".jar",         ".jnlp", ".deb",
      ".rpm",  ".apk",        ".pkg", ".dmg",         ".py",         ".pyw",         ".pyz",  ".pl",
      ".rb",   ".appimage",   ".so",  ".flatpak",     ".flatpakref", ".flatpakrepo", ".snap", ".kwinscript"};
  // Lower case makes "Setup.EXE" match ".exe". Only the last path component is compared, so a
  // folder's name has no effect.
  auto name = lower(std::filesystem::path(path).filename().string());
  for (auto extension : extensions) {
    if (name.ends_with(extension)) return true;
  }
  std::array<char, 4096> head{};
  std::ifstream input(path, std::ios::binary);
  input.read(head.data(), head.size());
  // A file shorter than the buffer sets the stream's fail bit, but `gcount` still gives the bytes
  // read. For a file that did not open it is 0.
  auto length = static_cast<std::size_t>(input.gcount());
  if (length >= 2 && head[0] == '#' && head[1] == '!') return true;
  gboolean uncertain = FALSE;
  // The guess weighs both name and content. `uncertain` is not consulted, so a doubtful guess
  // counts as much as a sure one.
  gtk::GCharPtr type(
      g_content_type_guess(path.c_str(), reinterpret_cast<const guchar*>(head.data()), length, &uncertain));
  static constexpr std::array<const char*, 17> runnable = {"application/x-executable",
                                                           "application/x-java-jnlp-file",
                                                           "application/x-sharedlib",
                                                           "application/x-pie-executable",
                                                           "application/x-shellscript",
                                                           "application/x-desktop",
                                                           "application/x-msdownload",
                                                           "application/x-ms-dos-executable",
                                                           "application/x-msi",
                                                           "application/vnd.debian.binary-package",
                                                           "application/x-rpm",
                                                           "application/x-appimage",
                                                           "application/java-archive",
                                                           "application/x-perl",
                                                           "text/x-python",
                                                           "application/x-ruby",
                                                           "application/x-mach-binary"};
  for (const auto* kind : runnable) {
    // `is_a` also matches types derived from a listed one, which comparing the strings would miss.
    if (type && g_content_type_is_a(type.get(), kind)) return true;
  }
  return false;
}

void register_opener_plugin() {
  register_plugin_command("opener", "open_url", [](CommandCall& call, PluginContext& context) {
    auto arguments = ArgReader::object_of(call);
    if (!arguments) return call.reply->error(arguments.error());
    auto url = plugin::reader(**arguments).text("url");
    if (!url) return call.reply->error(url.error());
    // The scope check must stay ahead of the launch, which hands the text to the desktop as it is.
    if (!url_in_scope(*url, context.allowed_urls)) {
      return call.reply->error("url not allowed on the configured scope: " + *url);
    }
    launch_default(*url, call.reply, *url);
  });
  register_plugin_command("opener", "open_path", [](CommandCall& call, PluginContext& context) {
    auto path = path_argument(call);
    if (!path) return call.reply->error(path.error());
    // Comes before `could_run`, so the contents of a file outside the scope are not read.
    if (!path_in_scope(*path, context.allowed_paths)) {
      return call.reply->error("path not allowed on the configured scope: " + path->string());
    }
    // Not an error for the page: "run.sh" is shown in its folder, and the call answers null as a
    // launch would.
    if (could_run(path->string())) return reveal(*path, call.reply);
    launch_default(file_uri(path->string()), call.reply, path->string());
  });
  register_plugin_command("opener", "reveal_item_in_dir", [](CommandCall& call, PluginContext&) {
    auto path = path_argument(call);
    if (!path) return call.reply->error(path.error());
    reveal(*path, call.reply);
  });
}

}  // namespace quilo::shell
