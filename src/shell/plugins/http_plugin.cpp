#include "shell/plugins/http_plugin.hpp"

#include <curl/curl.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "common/owned.hpp"
#include "common/test_trust.hpp"
#include "common/thread.hpp"
#include "percent/percent.hpp"
#include "shell/plugin_registry.hpp"
#include "shell/plugins/capabilities.hpp"
#include "shell/plugins/curl_start.hpp"
#include "shell/plugins/http_redirect.hpp"
#include "shell/plugins/plugin_support.hpp"

namespace quilo::shell {
namespace {

// The largest response body a page gets. The biggest thing the app fetches is
// a shared file, at most 52,428,800 bytes; the rest is headroom.
constexpr std::size_t body_limit = 64 * 1024 * 1024;
// Bodies up to this size are moved into a buffer of their own size when complete.
constexpr std::size_t small_body = 1024 * 1024;
// curl's receive buffer: a few large reads instead of many 16 KiB ones.
constexpr long receive_buffer = 512 * 1024;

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
  std::vector<std::string> scope;  // every redirect hop is tested against it
  std::size_t limit = body_limit;  // the largest body this request takes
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
  // A new response (the first, or one after a redirect) is about to start.
  void start_response() {
    response_started_ = false;
    discarding_ = false;
  }
  // False stops the transfer: the body is over the limit.
  bool body_bytes(CURL* handle, const char* data, std::size_t size) {
    if (!response_started_) {
      response_started_ = true;
      if (!begin_response(handle)) return false;
    }
    if (discarding_) return true;
    if (size > limit - response_body_.size()) {
      too_large_ = true;
      return false;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    response_body_.insert(response_body_.end(), bytes, bytes + size);
    return true;
  }
  bool too_large() const { return too_large_; }
  void finish(CURL* handle, std::optional<std::string> error) {
    if (!head_ready_.load() && !error) publish_head(handle);
    // A failed body is dropped; a small one gives its reservation back
    // (copying it is cheap); a large one keeps it, its unused part being
    // address space only.
    if (error) response_body_.clear();
    if (response_body_.size() <= small_body) response_body_.shrink_to_fit();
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
  // The body of a redirect that will be followed is dropped; any other
  // response is the answer, unless it announces a body over the limit (the
  // announced size is never used to size anything).
  bool begin_response(CURL* handle) {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // curl resolves the Location only once the transfer is over; its presence
    // decides here, as it does for curl.
    if (followed_redirect(status) && has_location()) {
      discarding_ = true;
      return true;
    }
    curl_off_t length = -1;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > static_cast<curl_off_t>(limit)) {
      too_large_ = true;
      return false;
    }
    reserve_body();
    publish_head(handle);
    return true;
  }
  // Room for the largest body the request's limit allows, taken once and
  // never from what the response announces. It is address space only: pages are backed
  // as bytes arrive, so a small body costs a page or two, and a large one is
  // never moved while it grows (growing by doubling copies it about once
  // more). Past its first 2 MiB the kernel may back it with huge pages, so a
  // large body takes a few page faults instead of thousands.
  void reserve_body() {
    response_body_.reserve(limit);
    constexpr std::uintptr_t huge_page = 2 * 1024 * 1024;
    const auto begin = reinterpret_cast<std::uintptr_t>(response_body_.data());
    const auto from = (begin + 2 * huge_page - 1) & ~(huge_page - 1);
    const auto to = (begin + limit) & ~(huge_page - 1);
    if (from < to) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
  bool has_location() {
    std::lock_guard lock(mutex_);
    return std::ranges::any_of(pending_.headers,
                               [](const auto& header) { return same_header_name(header.first, "Location"); });
  }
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
  // Worker thread only.
  bool response_started_ = false;
  bool discarding_ = false;
  bool too_large_ = false;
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

// The transfers whose threads are running, so the app can end them before it exits.
class Transfers {
 public:
  // False once stopped: the transfer must not start.
  bool begin(const std::shared_ptr<Request>& request) {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    running_.push_back(request);
    return true;
  }
  void end(const Request* request) {
    std::lock_guard lock(mutex_);
    std::erase_if(running_, [request](const auto& each) { return each.get() == request; });
    if (running_.empty()) all_ended_.notify_all();
  }
  bool stop(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    for (const auto& request : running_) request->cancel();
    return all_ended_.wait_for(lock, limit, [this] { return running_.empty(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_ended_;
  std::vector<std::shared_ptr<Request>> running_;
  bool stopped_ = false;
};

Transfers& transfers() {
  // Never destroyed: a transfer that outlives the wait at exit still ends here.
  static auto* instance = new Transfers();
  return *instance;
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
  if (!write->request->body_bytes(write->handle, data, size * count)) return CURL_WRITEFUNC_ERROR;
  return size * count;
}

int on_progress(void* request, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Request*>(request)->cancelled ? 1 : 0;
}

// Sets what changes from one hop to the next: URL, method, headers, body.
Owned<curl_slist, curl_slist_free_all> configure_hop(CURL* curl, const Hop& hop, const Bytes& body) {
  Owned<curl_slist, curl_slist_free_all> header_list;
  bool has_content_type = false;
  for (const auto& [name, value] : hop.headers) {
    auto line = name + ": " + value;
    if (value.empty()) line = name + ";";  // curl sends "Name:" for this form
    header_list.reset(curl_slist_append(header_list.release(), line.c_str()));
    has_content_type = has_content_type || same_header_name(name, "Content-Type");
  }
  const bool sends_body = hop.method != "GET" && hop.method != "HEAD";
  header_list.reset(curl_slist_append(header_list.release(), "Expect:"));
  if (sends_body && !has_content_type)
    header_list.reset(curl_slist_append(header_list.release(), "Content-Type:"));

  curl_easy_setopt(curl, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
  if (hop.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (hop.method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    // POSTFIELDS keeps a pointer to the body: it is sent from where it lies.
    const bool with_body = hop.sends_body && !body.empty();
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(with_body ? body.size() : 0));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, with_body ? reinterpret_cast<const char*>(body.data()) : "");
    if (hop.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
  return header_list;
}

std::string sending_error(const std::string& url, std::string_view reason) {
  return "error sending request for url (" + url + "): " + std::string(reason);
}

void perform(const std::shared_ptr<Request>& request) {
  Owned<CURL, curl_easy_cleanup> handle(curl_easy_init());
  if (!handle) {
    request->finish(nullptr, sending_error(request->url, "curl could not start"));
    return;
  }
  CURL* curl = handle.get();
  char error_text[CURL_ERROR_SIZE] = {};
  WriteTarget target{request.get(), curl};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (const auto& bundle = test_trust().ca_bundle; !bundle.empty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, bundle.c_str());
  }
  // Redirects are followed below, one hop at a time, each tested against the scope.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, receive_buffer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, request.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, request.get());

  Hop hop{request->method, request->url, request->headers, true};
  std::optional<std::string> error;
  for (int redirects = 0;; ++redirects) {
    request->start_response();
    error_text[0] = '\0';
    const auto header_list = configure_hop(curl, hop, request->body);
    const auto code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
      const std::string reason =
          request->too_large()
              ? "the response body is larger than " + std::to_string(request->limit) + " bytes"
              : std::string(error_text[0] != '\0' ? error_text : curl_easy_strerror(code));
      error = sending_error(hop.url, reason);
      break;
    }
    long status = 0;
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    if (!followed_redirect(status) || location == nullptr) break;
    if (redirects == max_redirects) {
      error = sending_error(hop.url, "too many redirects (" + std::to_string(max_redirects) + ")");
      break;
    }
    auto next = next_hop(hop, status, location, request->scope);
    if (!next) {
      error = next.error();
      break;
    }
    hop = std::move(*next);
  }
  request->body.clear();
  request->body.shrink_to_fit();
  request->finish(curl, std::move(error));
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
  request->scope = context.allowed_urls;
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
  if (auto max = call.headers.get("x-max-body")) {
    std::size_t value = 0;
    const auto* end = max->data() + max->size();
    const auto [stop, error] = std::from_chars(max->data(), end, value);
    if (max->empty() || error != std::errc() || stop != end || value < 1 || value > body_limit)
      return fail("argument x-max-body must be a number of bytes from 1 to " + std::to_string(body_limit));
    request->limit = value;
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
    auto arguments = ArgReader::object_of(call);
    if (!arguments) {
      call.reply->error(arguments.error());
      return;
    }
    auto rid = plugin::reader(**arguments).u64("rid");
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
  register_plugin_command("http", "fetch", [](CommandCall& call, PluginContext& context) {
    if (!curl_started()) {
      call.reply->error("the HTTP client could not start");
      return;
    }
    auto request = request_from(call, context);
    if (!request) {
      call.reply->error(request.error());
      return;
    }
    if (!transfers().begin(*request)) {
      call.reply->error("the HTTP client has stopped");
      return;
    }
    auto rid = requests().add(*request);
    auto transfer = start_thread("quilo-http", [request = *request] {
      perform(request);
      transfers().end(request.get());
    });
    if (!transfer) {
      (void)requests().find(rid, true);
      transfers().end(request->get());
      call.reply->error(transfer.error());
      return;
    }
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

bool stop_http_transfers(std::chrono::milliseconds limit) { return transfers().stop(limit); }

}  // namespace quilo::shell
