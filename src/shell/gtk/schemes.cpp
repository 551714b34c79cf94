/*
 * Serves the two custom URI schemes of the webviews: `ipc` carries commands from the page, `quilo`
 * delivers the app's own assets. An `ipc` request is checked step by step, turned into a command
 * call and routed to a plug-in or to the app's command handler. Its reply object keeps the WebKit
 * request alive and answers it once, from whichever thread the command ends on, with the answer
 * itself given on the main loop. Asset requests are answered within their handler.
 */
#include "shell/gtk/schemes.hpp"

#include <libsoup/soup.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/startup_marks.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/gtk/ipc_request.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/window_channels.hpp"
#include "shell/plugin_registry.hpp"

namespace quilo::shell::gtk {

namespace {

constexpr std::string_view json_type = "application/json";
constexpr std::string_view bytes_type = "application/octet-stream";
constexpr std::string_view text_type = "text/plain; charset=utf-8";

struct Answer {
  unsigned status = 200;
  std::string content_type;
  Bytes body;
  std::string policy;  // Content-Security-Policy of a page
};

Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Hands the body to WebKit without copying it: the stream owns the vector.
void finish(WebKitURISchemeRequest* request, Answer answer) {
  // The vector moves to the heap because WebKit may read the stream after this function returns.
  // It is deleted when the last reference to the `GBytes` goes.
  auto* owned = new Bytes(std::move(answer.body));
  GBytesPtr bytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<Bytes*>(data); }, owned));
  auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = GRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Sent with errors too, so the app's page can read the text of a failed call and not just see it
  // fail.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(app_origin).c_str());
  if (!answer.policy.empty())
    soup_message_headers_append(headers, "Content-Security-Policy", answer.policy.c_str());
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  // The response takes ownership of `headers`, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Refusals and command errors share this form: status 400 with the message as plain text.
Answer error_answer(std::string text) { return {400, std::string(text_type), to_bytes(text), {}}; }

// The answering side of one IPC call. Settles once: the first of json /
// bytes / error / reject wins, later ones are dropped; a reply released
// without any answer rejects the call, so no page waits forever.
class SchemeReply : public CommandReply, public PendingCall {
 public:
  // Takes a reference of its own, because a command may answer long after WebKit's handler has
  // returned.
  SchemeReply(WebKitURISchemeRequest* request, std::string name)
      : request_(GRef<WebKitURISchemeRequest>::retain(request)), name_(std::move(name)) {}
  // Does nothing when an answer was already given. The last owner may let go on a worker thread;
  // `settle` then posts the rejection to the main loop.
  ~SchemeReply() override { settle(error_answer("command " + name_ + " ended without an answer")); }

  void json(std::string json_text) override {
    settle({200, std::string(json_type), to_bytes(json_text), {}});
  }
  void bytes(Bytes body) override { settle({200, std::string(bytes_type), std::move(body), {}}); }
  void error(std::string text) override { settle(error_answer(std::move(text))); }
  // Main thread, while the webview still exists.
  void reject(std::string text) override {
    // Shares the flag with `settle`, so a command that finishes later finds the call settled and
    // its answer is dropped.
    if (settled_.exchange(true)) return;
    finish(request_.get(), error_answer(std::move(text)));
    request_ = {};
  }

 private:
  void settle(Answer answer) {
    // The exchange is atomic: when two threads answer together, one sees false and goes on, the
    // other returns. `request_` is therefore touched by the winner alone.
    if (settled_.exchange(true)) return;
    // A command that ran on the main loop (most quick ones, within the
    // request's own handler) answers at once rather than a loop turn later.
    if (on_main_thread()) {
      finish(request_.get(), std::move(answer));
      // Drops the request now; the reply object may live on in a command that still holds it.
      request_ = {};
      return;
    }
    // Moved, not copied, into the posted work: the request must be released
    // on the main loop, never here on a worker.
    auto request = std::make_shared<GRef<WebKitURISchemeRequest>>(std::move(request_));
    // `std::function` may copy its closure; through the `shared_ptr` such copies share one request
    // reference. `mutable` lets the body be moved out instead of copied.
    post_to_main([request = std::move(request), answer = std::move(answer)]() mutable {
      finish(request->get(), std::move(answer));
    });
  }

  GRef<WebKitURISchemeRequest> request_;
  std::string name_;
  std::atomic<bool> settled_{false};
};

Headers request_headers(WebKitURISchemeRequest* request) {
  Headers headers;
  SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
  if (soup_headers == nullptr) return headers;
  // A C callback cannot capture, so the target travels through the data pointer.
  soup_message_headers_foreach(
      soup_headers,
      [](const char* name, const char* value, gpointer data) {
        static_cast<Headers*>(data)->add(name, value);
      },
      &headers);
  return headers;
}

// The whole body; a failed read is an error, never a shorter body.
Result<Bytes> request_body(WebKitURISchemeRequest* request) {
  Bytes body;
  auto stream = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  // A request without a body stream is valid and gives an empty body.
  if (!stream) return body;
  // Read through a buffer of our own: most bodies are a few bytes of JSON,
  // and growing the body by a whole chunk per read would clear it each time.
  std::array<std::uint8_t, 16 * 1024> chunk;
  for (;;) {
    GErrorPtr error;
    const gssize read = g_input_stream_read(stream.get(), chunk.data(), chunk.size(), nullptr, error.out());
    if (read < 0) return fail(std::string("cannot read the request body: ") + error.message());
    if (read == 0) break;
    // Appends just the bytes this read delivered. A body of 20000 bytes takes at least two reads,
    // for example 16384 and then 3616; a short read is not the end, only 0 is.
    body.insert(body.end(), chunk.begin(), chunk.begin() + read);
  }
  return body;
}

// Belongs to the `ipc` registration, which deletes it. The shell is held by reference and must
// outlive that registration.
struct SchemeState {
  GtkShell& shell;
  CommandHandler commands;
};

// Answers the CORS question WebKit asks before a cross-origin POST. The header names it asks for
// are allowed as given; if it names none, `content-type` is allowed.
void answer_preflight(WebKitURISchemeRequest* request, const Headers& headers) {
  auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new());
  auto response = GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), 0));
  webkit_uri_scheme_response_set_status(response.get(), 204, nullptr);
  SoupMessageHeaders* out = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(out, "Access-Control-Allow-Origin", std::string(app_origin).c_str());
  soup_message_headers_append(out, "Access-Control-Allow-Methods", "POST");
  const std::string asked(headers.get("access-control-request-headers").value_or(""));
  soup_message_headers_append(out, "Access-Control-Allow-Headers",
                              asked.empty() ? "content-type" : asked.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), out);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Until the reply object exists, each refusal finishes the request itself and returns. From then
// on answers must go through the reply, or the request could be finished twice.
void handle_ipc(WebKitURISchemeRequest* request, gpointer data) {
  auto& state = *static_cast<SchemeState*>(data);
  Headers headers = request_headers(request);
  // A missing method counts as GET and is refused below.
  const std::string method = webkit_uri_scheme_request_get_http_method(request) != nullptr
                                 ? webkit_uri_scheme_request_get_http_method(request)
                                 : "GET";
  if (method == "OPTIONS") {
    answer_preflight(request, headers);
    return;
  }
  if (method != "POST") {
    finish(request, error_answer("invalid IPC request: commands are sent with POST"));
    return;
  }
  auto name = command_name(webkit_uri_scheme_request_get_path(request));
  if (!name) {
    finish(request, error_answer(name.error()));
    return;
  }
  auto body = request_body(request);
  if (!body) {
    finish(request, error_answer(body.error()));
    return;
  }
  std::vector<JsonPath> repeated;
  auto payload = read_payload(headers.get("content-type").value_or(""), std::move(*body), &repeated);
  if (!payload) {
    finish(request, error_answer(payload.error()));
    return;
  }

  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  auto window = view != nullptr ? state.shell.find_by_view(view) : nullptr;
  const char* view_uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  // Both sides must fit: a live app window, and a view address, origin and referer that
  // `from_app_page` accepts. This has to run before `headers` is moved into the call.
  const bool app_page = window && window->alive() && window->app_window() && view_uri != nullptr &&
                        from_app_page(view_uri, headers.get("origin"), headers.get("referer"));

  auto reply = std::make_shared<SchemeReply>(request, *name);
  // Registered before the command runs, so the window already knows of the call if it goes away
  // meanwhile.
  if (window) window->track(reply);
  // The document number is taken now, so messages a channel sends after the page has changed are
  // not delivered to the new document. A request without a window gets 0 and an empty label.
  CommandCall call{*name,
                   std::move(*payload),
                   std::move(headers),
                   reply,
                   std::make_shared<WindowChannels>(window, window ? window->document() : 0),
                   window ? window->label() : std::string(),
                   std::move(repeated)};
  // Plug-in calls are routed from other pages too; `app_page` goes along so the router can tell
  // them apart.
  if (name->starts_with("plugin:")) {
    route_plugin_call(std::move(call), state.shell, app_page);
    return;
  }
  if (!app_page) {
    reply->error("command " + *name +
                 " not allowed: app commands are accepted only from the app's own pages");
    return;
  }
  // The call is moved away, but `reply` and `name` are still held here, so an unknown command can
  // be answered.
  if (!state.commands || !state.commands(std::move(call), state.shell)) {
    reply->error("Command " + *name + " not found");
  }
}

void handle_app(WebKitURISchemeRequest* request, gpointer data) {
  static bool first_request = true;
  // The exchange makes the mark fire for the first request only.
  if (std::exchange(first_request, false)) startup_mark("first request");
  const auto& serve = static_cast<GtkShell*>(data)->context().assets.serve;
  GCharPtr host;
  if (const char* uri = webkit_uri_scheme_request_get_uri(request); uri != nullptr) {
    // Parsed as it stands: decoding here would refuse a path whose escapes
    // give NUL or bytes that are not UTF-8, which the asset lookup answers
    // with the start page like any other unknown route.
    Owned<GUri, g_uri_unref> parsed(g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr));
    // Copied because `parsed` is freed at the end of this block.
    if (parsed) host = GCharPtr(g_strdup(g_uri_get_host(parsed.get())));
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<assets::Served> served;
  if (host && host.str() == "localhost" && serve) served = serve(path != nullptr ? path : "/");
  if (!served) {
    finish(request, {404, std::string(text_type), to_bytes("not found"), {}});
    return;
  }
  finish(request, {200, std::move(served->mime_type), std::move(served->body), std::move(served->policy)});
}

}  // namespace

void register_app_schemes(WebKitWebContext* context, GtkShell& shell, CommandHandler commands) {
  // The shell gets a copy first; the next line moves the handler into the state and leaves
  // `commands` spent.
  shell.set_commands(commands);
  auto* state = new SchemeState{shell, std::move(commands)};
  webkit_web_context_register_uri_scheme(context, "ipc", handle_ipc, state,
                                         [](gpointer data) { delete static_cast<SchemeState*>(data); });
  // The shell is lent, not owned, hence no destroy function; it must outlive the context.
  webkit_web_context_register_uri_scheme(context, "quilo", handle_app, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {"ipc", "quilo"}) {
    // Marked secure so that WebKit does not treat these requests as insecure content, and
    // CORS-enabled so that a page of one scheme can send requests to the other.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
}

}  // namespace quilo::shell::gtk
