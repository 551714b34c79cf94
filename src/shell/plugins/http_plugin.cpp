#include "shell/plugins/http_plugin.hpp"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "percent/percent.hpp"
#include "shell/plugin_registry.hpp"
#include "shell/plugins/capabilities.hpp"
#include "shell/plugins/plugin_support.hpp"

namespace quilo::shell {
namespace {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  void operator()(char* text) const { curl_free(text); }
};
template <class T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

struct Head {
  long status = 0;
  std::string status_text;
  std::string url;
  HeaderList headers;
};

// One request from fetch to the last read of its body.
class Request {
 public:
  std::string method;
  std::string url;
  HeaderList headers;
  Bytes body;
  std::atomic<bool> cancelled{false};

  // Answers `reply` when the head is in (or the request failed).
  void on_head(std::shared_ptr<CommandReply> reply) {
    std::unique_lock lock(mutex_);
    if (!head_ready_ && !finished_) {
      head_waiters_.push_back(std::move(reply));
      return;
    }
    auto answer = head_answer();
    lock.unlock();
    plugin::answer(*reply, std::move(answer));
  }
  // Answers `reply` with the body once complete; the body is handed over once.
  void on_body(std::shared_ptr<CommandReply> reply) {
    std::unique_lock lock(mutex_);
    if (!finished_) {
      body_waiters_.push_back(std::move(reply));
      return;
    }
    auto answer = body_answer();
    lock.unlock();
    plugin::answer(*reply, std::move(answer));
  }

  // Worker side.
  void header_line(std::string_view line) {
    std::lock_guard lock(mutex_);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      pending_.headers.clear();
      auto first_space = line.find(' ');
      auto second_space =
          first_space == std::string_view::npos ? first_space : line.find(' ', first_space + 1);
      pending_.status_text =
          second_space == std::string_view::npos ? std::string() : std::string(line.substr(second_space + 1));
      return;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    pending_.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  void body_bytes(CURL* handle, const char* data, std::size_t size) {
    if (!head_ready_.load()) {
      curl_off_t length = -1;
      if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
        response_body_.reserve(static_cast<std::size_t>(length));
      }
      publish_head(handle);
    }
    response_body_.insert(response_body_.end(), data, data + size);
  }
  void finish(CURL* handle, std::optional<std::string> error) {
    if (!head_ready_.load() && !error) publish_head(handle);
    std::unique_lock lock(mutex_);
    error_ = std::move(error);
    if (cancelled) error_ = "Request cancelled";
    finished_ = true;
    auto head_waiters = std::move(head_waiters_);
    auto body_waiters = std::move(body_waiters_);
    auto head = head_answer();
    lock.unlock();
    for (auto& reply : head_waiters) plugin::answer(*reply, head);
    for (auto& reply : body_waiters) {
      std::unique_lock again(mutex_);
      auto body = body_answer();
      again.unlock();
      plugin::answer(*reply, std::move(body));
    }
  }
  // Cancels: waiting answers fail at once; the worker stops at its next callback.
  void cancel() {
    cancelled = true;
    std::unique_lock lock(mutex_);
    if (finished_) {
      response_body_.clear();
      response_body_.shrink_to_fit();
      return;
    }
    auto head_waiters = std::move(head_waiters_);
    auto body_waiters = std::move(body_waiters_);
    lock.unlock();
    for (auto& reply : head_waiters) reply->error("Request cancelled");
    for (auto& reply : body_waiters) reply->error("Request cancelled");
  }

 private:
  void publish_head(CURL* handle) {
    std::unique_lock lock(mutex_);
    head_ = std::move(pending_);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &head_.status);
    char* effective = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
    head_.url = effective ? effective : url;
    head_ready_ = true;
    auto waiters = std::move(head_waiters_);
    auto answer = head_answer();
    lock.unlock();
    for (auto& reply : waiters) plugin::answer(*reply, answer);
  }
  Result<Json> head_answer() const {
    if (cancelled) return fail("Request cancelled");
    if (!head_ready_ && error_) return fail(*error_);
    Json headers = Json::array();
    for (const auto& [name, value] : head_.headers) headers.push_back(Json::array({name, value}));
    return Json{{"status", head_.status},
                {"statusText", head_.status_text},
                {"url", head_.url},
                {"headers", std::move(headers)}};
  }
  Result<Bytes> body_answer() {
    if (cancelled) return fail("Request cancelled");
    if (error_) return fail(*error_);
    if (body_taken_) return fail("the body was already read");
    body_taken_ = true;
    return std::move(response_body_);
  }

  std::mutex mutex_;
  Head pending_;
  Head head_;
  std::atomic<bool> head_ready_{false};
  bool finished_ = false;
  bool body_taken_ = false;
  std::optional<std::string> error_;
  Bytes response_body_;
  std::vector<std::shared_ptr<CommandReply>> head_waiters_;
  std::vector<std::shared_ptr<CommandReply>> body_waiters_;
};

struct Requests {
  std::mutex mutex;
  std::uint32_t next = 1;
  std::map<std::uint32_t, std::shared_ptr<Request>> live;

  std::uint32_t add(std::shared_ptr<Request> request) {
    std::lock_guard lock(mutex);
    auto rid = next++;
    live[rid] = std::move(request);
    return rid;
  }
  std::shared_ptr<Request> find(std::uint64_t rid, bool remove) {
    std::lock_guard lock(mutex);
    auto found = rid > UINT32_MAX ? live.end() : live.find(static_cast<std::uint32_t>(rid));
    if (found == live.end()) return nullptr;
    auto request = found->second;
    if (remove) live.erase(found);
    return request;
  }
};

Requests& requests() {
  static Requests instance;
  return instance;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* request) {
  static_cast<Request*>(request)->header_line(std::string_view(data, size * count));
  return size * count;
}

struct WriteTarget {
  Request* request;
  CURL* handle;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* target) {
  auto* write = static_cast<WriteTarget*>(target);
  if (write->request->cancelled) return CURL_WRITEFUNC_ERROR;
  write->request->body_bytes(write->handle, data, size * count);
  return size * count;
}

int on_progress(void* request, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Request*>(request)->cancelled ? 1 : 0;
}

void perform(const std::shared_ptr<Request>& request) {
  CurlPtr<CURL> handle(curl_easy_init());
  if (!handle) {
    request->finish(nullptr, "error sending request for url (" + request->url + "): curl could not start");
    return;
  }
  CURL* curl = handle.get();
  char error_text[CURL_ERROR_SIZE] = {};
  CurlPtr<curl_slist> header_list;
  bool has_content_type = false;
  for (const auto& [name, value] : request->headers) {
    auto line = name + ": " + value;
    if (value.empty()) line = name + ";";  // curl sends "Name:" for this form
    header_list.reset(curl_slist_append(header_list.release(), line.c_str()));
    if (std::ranges::equal(name, std::string_view("content-type"),
                           [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
      has_content_type = true;
    }
  }
  const bool sends_body = request->method != "GET" && request->method != "HEAD";
  header_list.reset(curl_slist_append(header_list.release(), "Expect:"));
  if (sends_body && !has_content_type)
    header_list.reset(curl_slist_append(header_list.release(), "Content-Type:"));

  WriteTarget target{request.get(), curl};
  curl_easy_setopt(curl, CURLOPT_URL, request->url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, request.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, request.get());
  if (request->method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (request->method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    // POSTFIELDS keeps a pointer to the body: it is sent from where it lies.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request->body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS,
                     request->body.empty() ? "" : reinterpret_cast<const char*>(request->body.data()));
    if (request->method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request->method.c_str());
  }
  auto code = curl_easy_perform(curl);
  std::optional<std::string> error;
  if (code != CURLE_OK) {
    error = "error sending request for url (" + request->url +
            "): " + (error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code)));
  }
  request->body.clear();
  request->body.shrink_to_fit();
  request->finish(curl, std::move(error));
}

// The URL as curl will use it, so that the scope is tested on what is fetched.
Result<std::string> normalised_url(const std::string& text) {
  CurlPtr<CURLU> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return fail("invalid url " + text);
  }
  // Host names are case-insensitive; the scope's patterns are lower case.
  char* host = nullptr;
  if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    CurlPtr<char> owned_host(host);
    std::string lowered(host);
    for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    curl_url_set(url.get(), CURLUPART_HOST, lowered.c_str(), 0);
  }
  char* full = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &full, 0) != CURLUE_OK) return fail("invalid url " + text);
  CurlPtr<char> owned(full);
  return std::string(full);
}

bool valid_header(const std::string& name, const std::string& value) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= 0x20 || c >= 0x7F || c == ':') return false;
  }
  for (unsigned char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

bool valid_method(const std::string& method) {
  if (method.empty()) return false;
  for (unsigned char c : method) {
    if (!std::isalnum(c) && c != '-' && c != '_') return false;
  }
  return true;
}

Result<std::shared_ptr<Request>> request_from(CommandCall& call, const PluginContext& context) {
  auto* body = std::get_if<Bytes>(&call.payload);
  if (body == nullptr) return fail("expected the request body as bytes");
  auto request = std::make_shared<Request>();
  request->method = std::string(call.headers.get("x-method").value_or("GET"));
  for (auto& c : request->method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!valid_method(request->method)) return fail("invalid method " + request->method);
  auto given_url = percent::percent_decode(call.headers.get("x-url").value_or(""));
  auto url = normalised_url(given_url);
  if (!url) return fail(url.error());
  if (!url_in_scope(*url, context.allowed_urls))
    return fail("url not allowed on the configured scope: " + given_url);
  request->url = *url;
  auto headers_text = percent::percent_decode(call.headers.get("x-headers").value_or("[]"));
  auto headers = Json::parse(headers_text, nullptr, false);
  constexpr auto bad_headers = "argument x-headers must be a JSON list of [name, value] pairs";
  if (!headers.is_array()) return fail(bad_headers);
  for (const auto& pair : headers) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return fail(bad_headers);
    auto name = pair[0].get<std::string>();
    auto value = pair[1].get<std::string>();
    if (!valid_header(name, value)) return fail("header " + name + " has an invalid name or value");
    request->headers.emplace_back(std::move(name), std::move(value));
  }
  request->body = std::move(*body);
  return request;
}

// Takes the request out of the table once its body (or its failure) is
// handed over, so a cancel can still reach it while the body is awaited.
class ForgettingReply : public CommandReply {
 public:
  ForgettingReply(std::shared_ptr<CommandReply> reply, std::uint64_t rid)
      : reply_(std::move(reply)), rid_(rid) {}
  void json(std::string json_text) override {
    requests().find(rid_, true);
    reply_->json(std::move(json_text));
  }
  void bytes(Bytes body) override {
    requests().find(rid_, true);
    reply_->bytes(std::move(body));
  }
  void error(std::string text) override {
    requests().find(rid_, true);
    reply_->error(std::move(text));
  }

 private:
  std::shared_ptr<CommandReply> reply_;
  std::uint64_t rid_;
};

// Registers a command taking {rid}.
void rid_command(std::string_view name, bool remove,
                 void (*act)(const std::shared_ptr<Request>&, std::shared_ptr<CommandReply>, std::uint64_t)) {
  register_plugin_command("http", name, [remove, act](CommandCall& call, PluginContext&) {
    auto arguments = plugin::arguments(call);
    if (!arguments) {
      call.reply->error(arguments.error());
      return;
    }
    auto rid = plugin::u64(**arguments, "rid");
    if (!rid) {
      call.reply->error(rid.error());
      return;
    }
    auto request = requests().find(*rid, remove);
    if (!request) {
      call.reply->error("no request with rid " + std::to_string(*rid));
      return;
    }
    act(request, call.reply, *rid);
  });
}

}  // namespace

void register_http_plugin() {
  static const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  register_plugin_command("http", "fetch", [](CommandCall& call, PluginContext& context) {
    if (!curl_ready) {
      call.reply->error("the HTTP client could not start");
      return;
    }
    auto request = request_from(call, context);
    if (!request) {
      call.reply->error(request.error());
      return;
    }
    auto rid = requests().add(*request);
    std::thread([request = *request] { perform(request); }).detach();
    call.reply->json(Json{{"rid", rid}}.dump());
  });
  rid_command("fetch_send", false,
              [](const std::shared_ptr<Request>& request, std::shared_ptr<CommandReply> reply,
                 std::uint64_t) { request->on_head(std::move(reply)); });
  rid_command(
      "fetch_read_body", false,
      [](const std::shared_ptr<Request>& request, std::shared_ptr<CommandReply> reply, std::uint64_t rid) {
        request->on_body(std::make_shared<ForgettingReply>(std::move(reply), rid));
      });
  for (auto name : {"fetch_cancel", "fetch_cancel_body"}) {
    rid_command(
        name, true,
        [](const std::shared_ptr<Request>& request, std::shared_ptr<CommandReply> reply, std::uint64_t) {
          request->cancel();
          reply->json("null");
        });
  }
}

}  // namespace quilo::shell
