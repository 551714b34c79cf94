/*
 * Shows desktop notifications, and answers permission questions, through the notification service
 * on the session bus. Nothing here blocks: each command allocates a record with its reply and
 * starts a chain of asynchronous GIO calls. Each callback takes the record into a `unique_ptr` and
 * either answers, which frees it, or releases it into the next call. Permission means that the
 * service is running or that the bus could start it; the user is not prompted.
 */
#include <gio/gio.h>
#include <memory>

#include "shell/desktop_plugins.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/plugin_registry.hpp"
#include "shell/plugins/plugin_support.hpp"

namespace quilo::shell {
namespace {

constexpr const char* service = "org.freedesktop.Notifications";

// Has one owner at a time: the callback now running, or the GIO call in flight. The texts are
// filled only for `notify`.
struct Pending {
  std::shared_ptr<CommandReply> reply;
  std::string app_name;
  std::string title;
  std::string body;
  bool as_state = false;  // answer "granted"/"denied" rather than a flag
};

// Remote errors carry a "GDBus.Error:name:" prefix, which is stripped in place so the page gets
// just the message. Local ones, such as a timeout, pass unchanged.
std::string error_text(const gtk::GErrorPtr& error) {
  if (!error) return "no answer";
  if (g_dbus_error_is_remote_error(error.get())) g_dbus_error_strip_remote_error(error.get());
  return error->message;
}

void answer_state(Pending& pending, bool granted) {
  if (pending.as_state) {
    // The reply takes JSON text, so the words need their own quotes.
    pending.reply->json(granted ? "\"granted\"" : "\"denied\"");
  } else {
    pending.reply->json(granted ? "true" : "false");
  }
}

bool names_contain(GVariant* answer, const char* name) {
  gtk::GVariantPtr names(g_variant_get_child_value(answer, 0));
  gsize count = 0;
  // Only the array is freed with `g_free`; the strings in it belong to `names`, which must
  // therefore outlive the search.
  const gtk::Owned<const gchar*, g_free> list(g_variant_get_strv(names.get(), &count));
  bool found = false;
  for (gsize i = 0; i < count && !found; ++i) found = g_strcmp0(list.get()[i], name) == 0;
  return found;
}

void activatable_answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  gtk::GVariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
  // A failed call leaves `answer` null, which counts as not granted rather than as an error.
  answer_state(*pending, answer && names_contain(answer.get(), service));
}

void owner_answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  gtk::GVariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
  // Stays false when the call fails, so a failure also goes on to the second question.
  gboolean has_owner = FALSE;
  if (answer) g_variant_get(answer.get(), "(b)", &has_owner);
  if (has_owner) return answer_state(*pending, true);
  // No one owns the name now, but the bus may start the service on demand. A service listed as
  // activatable therefore still counts as granted.
  g_dbus_connection_call(G_DBUS_CONNECTION(source), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"),
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, activatable_answered, pending.release());
}

void state_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  gtk::Owned<GDBusConnection, g_object_unref> bus(g_bus_get_finish(result, nullptr));
  // Without a session bus no notification can be shown, so the answer is a plain denial.
  if (!bus) return answer_state(*pending, false);
  g_dbus_connection_call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", g_variant_new("(s)", service), G_VARIANT_TYPE("(b)"),
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, owner_answered, pending.release());
}

void shown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  gtk::GErrorPtr error;
  gtk::GVariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  // The reply holds the new notification's number, which is not passed on to the page.
  if (answer) return pending->reply->json("null");
  pending->reply->error("the notification could not be shown: " + error_text(error));
}

void notify_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  gtk::GErrorPtr error;
  gtk::Owned<GDBusConnection, g_object_unref> bus(g_bus_get_finish(result, error.out()));
  if (!bus) return pending->reply->error("the notification could not be shown: " + error_text(error));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // The null stands for an empty array of actions, and `g_variant_new` uses up the `hints`
  // builder, so neither needs clearing. The tuple is floating and the call below takes it over.
  auto* parameters = g_variant_new("(susssasa{sv}i)", pending->app_name.c_str(), 0u, "",
                                   pending->title.c_str(), pending->body.c_str(), nullptr, &hints, -1);
  g_dbus_connection_call(bus.get(), service, "/org/freedesktop/Notifications", service, "Notify", parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, shown,
                         pending.release());
}

// The flag picks the form of the answer: true gives "granted" or "denied", false gives a JSON
// boolean. The check behind both is the same.
void ask_state(std::shared_ptr<CommandReply> reply, bool as_state) {
  auto* pending = new Pending{std::move(reply), {}, {}, {}, as_state};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, state_bus, pending);
}

}  // namespace

void register_notification_plugin(std::string app_name) {
  register_plugin_command("notification", "is_permission_granted",
                          [](CommandCall& call, PluginContext&) { ask_state(call.reply, false); });
  // Requesting permission runs the same query as reading it, so asking twice changes nothing.
  for (auto name : {"permission_state", "request_permission"}) {
    register_plugin_command("notification", name,
                            [](CommandCall& call, PluginContext&) { ask_state(call.reply, true); });
  }
  register_plugin_command("notification", "notify", [app_name](CommandCall& call, PluginContext&) {
    auto arguments = ArgReader::object_of(call);
    if (!arguments) return call.reply->error(arguments.error());
    auto options = (*arguments)->find("options");
    if (options == (*arguments)->end() || !options->is_object())
      return call.reply->error("missing argument options");
    const auto args = plugin::reader(*options);
    auto title = args.text("title");
    // The reader sees only the inner `options` object, so its message for a missing title is
    // rewritten to name the full path the caller used.
    if (!title)
      return call.reply->error(title.error() == "missing argument title" ? "missing argument options.title"
                                                                         : title.error());
    auto body = args.opt_text("body");
    if (!body) return call.reply->error(body.error());
    // `title` and `body` are copied into the record because the command returns before the bus is
    // connected.
    auto* pending = new Pending{call.reply, app_name, *title, body->value_or(""), false};
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, notify_bus, pending);
  });
}

}  // namespace quilo::shell
