// The desktop plug-ins against a private D-Bus session with small stand-ins
// for the notification service and the file manager, a real default-handler
// lookup through XDG files, and the real GTK folder chooser on the test display.
#include "shell/desktop_plugins.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "plugins/plugin_call.hpp"
#include "shell/fs_scope.hpp"
#include "support/test_shell.hpp"

namespace quilo::shell {
namespace {

using testing::PluginAnswer;
namespace fs = std::filesystem;

// Runs the default main loop until `done` or the limit.
template <class Done>
bool iterate_until(Done done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  // A steady clock keeps the limit right even if the system time is changed during the run.
  auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so one that already holds returns true without
  // running the loop at all.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // FALSE makes the iteration return at once when no source is ready. A blocking iteration could
    // sleep past the deadline, or miss a condition that no main-loop source announces, such as a
    // line written by a handler process.
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

PluginAnswer call(ShellHandle& shell, const std::string& name, Json arguments) {
  auto reply = std::make_shared<testing::ReplyRecorder>();
  CommandCall value;
  value.name = name;
  value.payload = std::move(arguments);
  value.window_label = "main";
  value.reply = reply;
  route_plugin_call(std::move(value), shell, true);
  std::optional<PluginAnswer> answer;
  iterate_until([&] { return (answer = reply->wait(std::chrono::milliseconds(0))).has_value(); });
  // A timeout comes back as an error answer, so the caller's comparison fails and prints this
  // text.
  return answer ? *answer : PluginAnswer{PluginAnswer::Kind::error, "no answer within the limit", {}};
}

// The stand-ins: what a notification service and a file manager would be told.
struct Desktop {
  std::vector<std::vector<std::string>> notifications;  // app, title, body
  // URIs received by ShowItems, in order of arrival and across calls; the opener test compares
  // that order.
  std::vector<std::string> shown_items;
  // While set, Notify answers with a D-Bus error and records nothing.
  bool refuse_notifications = false;
};

// The order of the two interfaces matters: serve_desktop takes them by index and pairs each with
// its object path. GDBus checks incoming arguments against these signatures before handle_method
// runs, so the handler can unpack them without checking types again.
const char* service_xml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)";

// One handler serves both interfaces. GDBus calls it from the main context that was current at
// registration, here the default one that iterate_until runs, so Desktop needs no lock, but a call
// is only answered while the loop is being run.
void handle_method(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  // The user data given at registration: the fixture's own Desktop.
  auto* desktop = static_cast<Desktop*>(data);
  if (g_str_equal(method, "Notify")) {
    if (desktop->refuse_notifications) {
      // The message, not the error name, is what the notification test expects to find at the end
      // of the plug-in's error text.
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Notifications.Error.Full",
                                                 "too many notifications");
      return;
    }
    const gchar *app = nullptr, *icon = nullptr, *title = nullptr, *body = nullptr;
    guint32 replaces = 0;
    // "&s" lends a pointer into the parameters instead of copying, so these strings must not be
    // freed and are valid only as long as the parameters are.
    g_variant_get_child(parameters, 0, "&s", &app);
    g_variant_get_child(parameters, 1, "u", &replaces);
    g_variant_get_child(parameters, 2, "&s", &icon);
    g_variant_get_child(parameters, 3, "&s", &title);
    g_variant_get_child(parameters, 4, "&s", &body);
    // Building the std::string entries copies the borrowed text, which lets the record outlive the
    // invocation.
    desktop->notifications.push_back({app, title, body});
    // A D-Bus reply body is a tuple, and this one has to match the single "u" that the XML
    // declares as output.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
  } else if (g_str_equal(interface, "org.freedesktop.FileManager1")) {
    // The child is a new reference and the array from g_variant_get_strv is a new container, but
    // the strings in it still belong to the variant. They are therefore copied first, then the
    // array alone is freed, then the variant is released.
    GVariant* uris = g_variant_get_child_value(parameters, 0);
    gsize count = 0;
    const gchar** list = g_variant_get_strv(uris, &count);
    for (gsize i = 0; i < count; ++i) desktop->shown_items.emplace_back(list[i]);
    g_free(list);
    g_variant_unref(uris);
    // ShowItems declares no output, so a null value sends the empty reply that ends the call.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

// The bus, the XDG folders and the registered plug-ins are shared by the suite, while the shell,
// the Desktop record and the connection are new for each test. A test that doesn't call
// serve_desktop runs on a bus where nobody owns the two service names, which is how the paths
// without a service are checked.
class DesktopPluginsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Default handlers come from these XDG folders: a "browser" and a PDF
    // viewer that write what they were asked to open into a file.
    static testing::TempDir xdg;
    // The folder is static so that it outlives this function: the tests read the handlers and
    // their log from it later.
    xdg_root = xdg.path();
    fs::create_directories(xdg_root / "data" / "applications");
    fs::create_directories(xdg_root / "config");
    auto handler = xdg_root / "handler";
    std::ofstream(handler) << "#!/bin/sh\necho \"$1 $2\" >> \"" << (xdg_root / "opened").string() << "\"\n";
    ::chmod(handler.c_str(), 0755);
    for (auto [name, types] : {std::pair{"fake-browser", "x-scheme-handler/https;x-scheme-handler/mailto;"},
                               {"fake-viewer", "application/pdf;inode/directory;"}}) {
      std::ofstream(xdg_root / "data" / "applications" / (std::string(name) + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << handler.string() << " "
          << name << " %u\nMimeType=" << types << "\n";
    }
    // Explicit defaults are needed because the system's data folders stay in the search path
    // below: an installed browser or PDF viewer could otherwise be chosen instead of the fakes.
    std::ofstream(xdg_root / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=fake-browser.desktop\n"
           "x-scheme-handler/mailto=fake-browser.desktop\napplication/pdf=fake-viewer.desktop\n"
           "inode/directory=fake-viewer.desktop\n";
    // GLib reads the XDG variables once and keeps the result, so they have to be set before the
    // first handler lookup in the process.
    g_setenv("XDG_DATA_HOME", (xdg_root / "data").c_str(), TRUE);
    g_setenv("XDG_DATA_DIRS", ((xdg_root / "data").string() + ":/usr/local/share:/usr/share").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (xdg_root / "config").c_str(), TRUE);
    g_setenv("XDG_CONFIG_DIRS", (xdg_root / "config").c_str(), TRUE);
    // Keeps the folder chooser inside this process; the folder test looks for the dialog among its
    // own toplevel windows.
    g_setenv("GTK_USE_PORTAL", "0", TRUE);

    // The private bus unsets DISPLAY; the chooser needs the test display.
    std::string display = g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "";
    // Bringing the bus up also points the session bus address at it, so session connections opened
    // afterwards reach this private daemon and not the user's desktop.
    bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    if (!display.empty()) g_setenv("DISPLAY", display.c_str(), TRUE);
    register_opener_plugin();
    register_dialog_plugin();
    // This name comes back as the first string of each recorded notification.
    register_notification_plugin("Quilo");
  }
  static void TearDownTestSuite() {
    // GLib waits here for the shared session connection to be finalised, which is why TearDown
    // gives back the reference taken by serve_desktop.
    g_test_dbus_down(bus);
    g_object_unref(bus);
  }

  // Puts the stand-in services on the bus.
  void serve_desktop() {
    // Returns a reference to the process-wide session connection, the same object that other users
    // of the session bus in this process get.
    connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    auto* info = g_dbus_node_info_new_for_xml(service_xml, nullptr);
    static const GDBusInterfaceVTable table = {handle_method, nullptr, nullptr, {}};
    // The index selects both the path and the interface: 0 is Notifications and 1 is FileManager1,
    // as in the XML.
    for (int i = 0; i < 2; ++i) {
      g_dbus_connection_register_object(
          connection, i == 0 ? "/org/freedesktop/Notifications" : "/org/freedesktop/FileManager1",
          info->interfaces[i], &table, &desktop, nullptr, nullptr);
    }
    // Each registration holds its own reference to its interface description, so the parsed node
    // can go.
    g_dbus_node_info_unref(info);
    // The names are claimed after the objects are registered, so a client that sees a name can
    // already reach the object behind it.
    for (const char* name : {"org.freedesktop.Notifications", "org.freedesktop.FileManager1"}) {
      auto owned = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", name, 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      ASSERT_NE(owned, nullptr);
      g_variant_unref(owned);
    }
  }
  // The names are released explicitly because the connection is shared and may live on after this
  // test's reference is dropped. A name still owned would break the tests that begin without
  // services, such as the one that reveals a file with no file manager.
  void TearDown() override {
    if (connection == nullptr) return;
    for (const char* name : {"org.freedesktop.Notifications", "org.freedesktop.FileManager1"}) {
      auto released = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
          g_variant_new("(s)", name), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (released) g_variant_unref(released);
    }
    g_object_unref(connection);
  }

  // Reads the handlers' log afresh on each call. Before any handler has run the file doesn't
  // exist, the loop reads nothing and the list is empty. Lines from earlier tests of the suite
  // stay in it.
  std::vector<std::string> opened() {
    std::ifstream in(xdg_root / "opened");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static inline GTestDBus* bus = nullptr;
  static inline fs::path xdg_root;
  // Null until serve_desktop runs; TearDown uses that to tell whether there is anything to
  // release.
  GDBusConnection* connection = nullptr;
  Desktop desktop;
  testing::TestShell shell;
};

TEST_F(DesktopPluginsTest, NotificationsGoToTheDesktopService) {
  EXPECT_EQ(call(shell, "plugin:notification|is_permission_granted", Json::object()).text, "false");
  EXPECT_EQ(call(shell, "plugin:notification|permission_state", Json::object()).text, "\"denied\"");
  // With no service on the bus the reason after the prefix comes from D-Bus, so only the prefix is
  // compared.
  auto without = call(shell, "plugin:notification|notify", {{"options", {{"title", "Call"}}}});
  EXPECT_EQ(without.kind, PluginAnswer::Kind::error);
  EXPECT_TRUE(without.text.starts_with("the notification could not be shown: ")) << without.text;

  // The same shell now gets the opposite answers, which shows that the earlier "denied" isn't
  // remembered.
  serve_desktop();
  EXPECT_EQ(call(shell, "plugin:notification|is_permission_granted", Json::object()).text, "true");
  EXPECT_EQ(call(shell, "plugin:notification|request_permission", Json::object()).text, "\"granted\"");
  struct Case {
    Json arguments;
    std::string answer;
  };
  // A successful command answers the JSON text "null"; the errors are plain text. The title is
  // required, the body is not.
  const Case cases[] = {
      {{{"options", {{"title", "Incoming call"}, {"body", "Anna is calling"}}}}, "null"},
      {{{"options", {{"title", "Only a title"}}}}, "null"},
      {{{"options", {{"body", "no title"}}}}, "missing argument options.title"},
      {Json::object(), "missing argument options"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    EXPECT_EQ(call(shell, "plugin:notification|notify", c.arguments).text, c.answer);
  }
  // Of the four calls only the two with a title reach the service, and a missing body arrives as
  // an empty string.
  EXPECT_EQ(desktop.notifications,
            (std::vector<std::vector<std::string>>{{"Quilo", "Incoming call", "Anna is calling"},
                                                   {"Quilo", "Only a title", ""}}));
  desktop.refuse_notifications = true;
  EXPECT_EQ(call(shell, "plugin:notification|notify", {{"options", {{"title", "x"}}}}).text,
            "the notification could not be shown: too many notifications");
}

TEST_F(DesktopPluginsTest, OpenerAdmitsOnlyItsScopesAndRevealsRunnableDownloads) {
  serve_desktop();
  auto downloads = shell.folders().downloads;
  std::ofstream(downloads / "invoice.pdf") << "%PDF-1.4\n";
  std::ofstream(downloads / "setup.sh") << "echo hi\n";
  // The literal is split because a hex escape takes every hex digit that follows: in "\x7fELF" the
  // E would become part of the escape.
  std::ofstream(downloads / "tool") << "\x7f"
                                       "ELF\x02\x01\x01";
  ::chmod((downloads / "tool").c_str(), 0755);
  std::ofstream(shell.folders().home / "private.pdf") << "%PDF-1.4\n";
  auto uri = [](const fs::path& path) { return "file://" + path.string(); };
  struct Case {
    const char* name;
    const char* command;
    Json arguments;
    std::string answer;
  };
  // The script and the binary also answer "null", but they are shown in the file manager instead
  // of being opened; the checks after the loop tell the two outcomes apart. The "escape" path is
  // refused for its ".." with a text of its own, not with the scope error.
  const Case cases[] = {
      {"https", "open_url", {{"url", "https://quilo.example/help"}}, "null"},
      {"mailto", "open_url", {{"url", "mailto:help@quilo.example"}}, "null"},
      {"file url",
       "open_url",
       {{"url", "file:///etc/passwd"}},
       "url not allowed on the configured scope: file:///etc/passwd"},
      {"custom scheme",
       "open_url",
       {{"url", "quilo://localhost/app"}},
       "url not allowed on the configured scope: quilo://localhost/app"},
      {"javascript",
       "open_url",
       {{"url", "javascript:alert(1)"}},
       "url not allowed on the configured scope: javascript:alert(1)"},
      {"download", "open_path", {{"path", (downloads / "invoice.pdf").string()}}, "null"},
      {"outside downloads",
       "open_path",
       {{"path", (shell.folders().home / "private.pdf").string()}},
       "path not allowed on the configured scope: " + (shell.folders().home / "private.pdf").string()},
      {"escape",
       "open_path",
       {{"path", downloads.string() + "/../private.pdf"}},
       "the path must not contain \"..\": " + downloads.string() + "/../private.pdf"},
      {"script", "open_path", {{"path", (downloads / "setup.sh").string()}}, "null"},
      {"binary", "open_path", {{"path", (downloads / "tool").string()}}, "null"},
      {"reveal", "reveal_item_in_dir", {{"path", (downloads / "invoice.pdf").string()}}, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(call(shell, std::string("plugin:opener|") + c.command, c.arguments).text, c.answer);
  }
  // The first two entries come from open_path on runnable files, the last from the explicit
  // reveal, in table order.
  EXPECT_EQ(desktop.shown_items,
            (std::vector<std::string>{uri(downloads / "setup.sh"), uri(downloads / "tool"),
                                      uri(downloads / "invoice.pdf")}));
  // The commands answer without waiting for the handlers, which are separate processes. Three
  // launches are due: the two links and invoice.pdf.
  ASSERT_TRUE(iterate_until([&] { return opened().size() >= 3; })) << "the default handlers were not started";
  auto lines = opened();
  // The handlers may finish in any order, so the lines are sorted first. The whole log is
  // compared, which counts on no earlier test of the suite having started a handler.
  std::ranges::sort(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"fake-browser https://quilo.example/help",
                                             "fake-browser mailto:help@quilo.example",
                                             "fake-viewer " + (downloads / "invoice.pdf").string()}));
}

// Nobody owns the file manager's name here, so the reveal falls back to the default handler for
// inode/directory and passes it the containing folder, not the file.
TEST_F(DesktopPluginsTest, RevealWithoutAFileManagerOpensTheFolder) {
  auto downloads = shell.folders().downloads;
  std::ofstream(downloads / "report.pdf") << "%PDF-1.4\n";
  EXPECT_EQ(
      call(shell, "plugin:opener|reveal_item_in_dir", {{"path", (downloads / "report.pdf").string()}}).text,
      "null");
  ASSERT_TRUE(iterate_until([&] {
    auto lines = opened();
    // Counts one particular line because the log may also hold lines from other tests.
    return std::ranges::count(lines, "fake-viewer " + downloads.string()) == 1;
  }));
}

TEST(CouldRun, DownloadsThatWouldRunCode) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    const char* content;
    bool executable_bit;
    bool runs;
  };
  // Each runnable case gives a different sign: the extension in any letter case (Setup.EXE,
  // page.HTA), a "#!" start without an extension ("script"), or the executable bit alone
  // ("plain"). None of the others has such a sign.
  const Case cases[] = {
      {"report.pdf", "%PDF-1.4\n", false, false},
      {"photo.jpg", "\xff\xd8\xff\xe0", false, false},
      {"notes.txt", "hello", false, false},
      {"install.sh", "echo", false, true},
      {"launcher.desktop", "[Desktop Entry]\n", false, true},
      {"Setup.EXE", "MZ", false, true},
      {"package.deb", "!<arch>\n", false, true},
      {"start.jnlp", "<?xml version=\"1.0\"?><jnlp spec=\"1.0+\"></jnlp>", false, true},
      {"page.HTA", "<html></html>", false, true},
      {"task.wsf", "<job></job>", false, true},
      {"sheet.csv", "a,b\n", false, false},
      {"script", "#!/usr/bin/env python3\n", false, true},
      {"plain", "data", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = dir.path() / c.name;
    std::ofstream(path, std::ios::binary) << c.content;
    ::chmod(path.c_str(), c.executable_bit ? 0755 : 0644);
    EXPECT_EQ(could_run(path.string()), c.runs);
  }
  // With no extension and the bit cleared, only the file's content can reveal that it is a
  // program.
  auto program = dir.path() / "program";
  fs::copy_file("/bin/true", program);
  ::chmod(program.c_str(), 0644);
  EXPECT_TRUE(could_run(program.string())) << "a binary without its executable bit";
}

TEST_F(DesktopPluginsTest, PickedFolderJoinsTheScope) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  // The test keeps a share of the scope it gives the shell, so the checks at the end see what the
  // dialog added.
  auto scope = std::make_shared<FsScope>(shell.folders());
  shell.manage(scope);
  auto project = shell.folders().home / "project";
  fs::create_directories(project / "src");

  struct Case {
    Json arguments;
    bool accept;
    std::string answer;
  };
  // The first request is refused without a chooser, the second is cancelled and answers "null",
  // the third answers the folder as a JSON string, hence the dump with its quotes.
  const Case cases[] = {
      {{{"directory", true}, {"multiple", true}}, false, "only one item can be picked"},
      {{{"directory", true}, {"title", "Choose the project"}}, false, "null"},
      {{{"directory", true}, {"title", "Choose the project"}}, true, Json(project.string()).dump()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    auto reply = std::make_shared<testing::ReplyRecorder>();
    CommandCall value;
    value.name = "plugin:dialog|open";
    value.payload = c.arguments;
    value.window_label = "main";
    value.reply = reply;
    // The helper call() would not do here: it waits for the reply, while the chooser has to be
    // found and answered before a reply can come.
    route_plugin_call(std::move(value), shell, true);
    GtkWidget* chooser = nullptr;
    iterate_until(
        [&] {
          // A request refused outright has its answer already and never shows a chooser, so either
          // event ends the wait.
          if (reply->wait(std::chrono::milliseconds(0))) return true;
          GList* toplevels = gtk_window_list_toplevels();
          for (GList* item = toplevels; item; item = item->next) {
            if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
              chooser = GTK_WIDGET(item->data);
            }
          }
          // Only the list belongs to the caller; the windows in it carry no extra reference.
          g_list_free(toplevels);
          return chooser != nullptr;
        },
        std::chrono::seconds(20));
    if (chooser) {
      EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Choose the project");
      if (c.accept) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), project.c_str());
      // GTK loads the folder through the main loop, so pending work is run first; a response sent
      // too early could miss the new folder.
      iterate_until([] { return !g_main_context_pending(nullptr); });
      // Stands in for the click on the dialog's button.
      gtk_dialog_response(GTK_DIALOG(chooser), c.accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    }
    std::optional<PluginAnswer> answer;
    ASSERT_TRUE(
        iterate_until([&] { return (answer = reply->wait(std::chrono::milliseconds(0))).has_value(); }));
    EXPECT_EQ(answer->text, c.answer);
  }
  EXPECT_TRUE(scope->allowed(project));
  EXPECT_TRUE(scope->allowed(project / "src"));
  // A picked folder comes with its contents, at any depth.
  EXPECT_TRUE(scope->allowed(project / "src" / "main.c"));
  // Picking a folder must not open up its parent.
  EXPECT_FALSE(scope->allowed(project.parent_path()));
}

}  // namespace
}  // namespace quilo::shell
