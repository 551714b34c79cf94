/*
 * Wraps one libcurl easy handle as a blocking HTTP client whose answers arrive through callbacks.
 * The stream call sets the handle up afresh, runs the transfer and maps curl's result to an
 * outcome or an error text; fetch and get sit on top and gather the body in memory. The callbacks
 * share a record on stream's stack, which tells whether the response has been announced and
 * whether a handler asked to stop. Loopback clients speak only plain HTTP, the others only HTTPS.
 */
#include "archivio/http.hpp"

#include <curl/curl.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "common/test_trust.hpp"

namespace quilo::archivio {

namespace {

// Lives for one transfer; its pointers refer to the caller's handlers and request, which must
// outlast the curl_easy_perform call.
struct Transfer {
  CURL* curl;
  const Http::OnResponse* on_response;
  const Http::OnData* on_data;
  bool started = false;
  bool stopped = false;
  Http::Response response;
  const std::function<bool()>* cancelled = nullptr;
};

// The final response starts with its first body byte, or at the end of a
// body-less one; interim and redirect responses never reach the handlers.
bool start(Transfer& transfer) {
  if (transfer.started) return true;
  transfer.started = true;
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  curl_off_t length = -1;
  curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length >= 0) transfer.response.length = static_cast<std::uint64_t>(length);
  if (!(*transfer.on_response)(transfer.response)) {
    transfer.stopped = true;
    return false;
  }
  return true;
}

// curl takes a return smaller than the chunk as a failed write and aborts, so returning 0 is how a
// handler's refusal ends the transfer. The stopped flag later tells this from a real failure.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  if (!start(transfer)) return 0;
  if (bytes == 0) return 0;
  if (!(*transfer.on_data)(std::span(reinterpret_cast<const std::uint8_t*>(data), bytes))) {
    transfer.stopped = true;
    return 0;
  }
  return bytes;
}

// curl also calls this while no data flows, so a stalled request can still be cancelled; a nonzero
// return aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.cancelled != nullptr && *transfer.cancelled && (*transfer.cancelled)()) {
    transfer.stopped = true;
    return 1;
  }
  return 0;
}

// curl's global setup has to precede the handles, and clients are made on more than one thread
// (the document watcher creates its own), hence the once flag.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Http::Http(std::string ca_file) : ca_file_(std::move(ca_file)) {
  global_init();
  curl_ = curl_easy_init();
}

Http Http::loopback() {
  Http http;
  http.loopback_ = true;
  return http;
}

// The moved-from object is left with a null handle, which curl_easy_cleanup ignores, so the handle
// is freed once.
Http::Http(Http&& other) noexcept
    : curl_(std::exchange(other.curl_, nullptr)),
      ca_file_(std::move(other.ca_file_)),
      loopback_(other.loopback_) {}

Http::~Http() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

Result<Http::Outcome> Http::stream(const std::string& url, const OnResponse& on_response,
                                   const OnData& on_data) {
  return stream(url, Request{}, on_response, on_data);
}

Result<Http::Outcome> Http::stream(const std::string& url, const Request& request,
                                   const OnResponse& on_response, const OnData& on_data) {
  auto* curl = static_cast<CURL*>(curl_);
  if (curl == nullptr) return fail("error sending request for url (" + url + ")");
  // Clears the previous request's options, among them pointers to a record and headers that no
  // longer exist, but keeps open connections for reuse.
  curl_easy_reset(curl);
  Transfer transfer{curl, &on_response, &on_data};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Loopback requests do not follow redirects: a 3xx answer reaches the handlers, and the bearer
  // token is not sent on elsewhere. Other clients follow up to 10, and a redirect to plain http
  // fails.
  if (loopback_) {
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");  // the engine is on this machine, never behind a proxy
  } else {
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  }
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // This replaces only the verb. A DELETE without a body otherwise runs like a GET, while setting
  // POSTFIELDS below is what makes curl send a body.
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method == "GET") curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  if (request.body) {
    // curl keeps this pointer instead of copying the bytes, so the request must stay unchanged
    // until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  }
  curl_slist* headers = nullptr;
  for (const auto& header : request.headers) headers = curl_slist_append(headers, header.c_str());
  // curl reads the list during the transfer, so it must live until perform returns; this owner
  // then frees it on whichever return is taken.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers, curl_slist_free_all);
  if (headers != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (request.cancelled) {
    transfer.cancelled = &request.cancelled;
    // Progress callbacks are off by default; without this line the cancel check would not run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  // A CA file given to the constructor takes precedence over the test bundle; with neither, curl's
  // default certificates apply.
  if (!ca_file_.empty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file_.c_str());
  } else if (const auto& bundle = test_trust().ca_bundle; !bundle.empty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, bundle.c_str());
  }

  CURLcode code = curl_easy_perform(curl);
  // Must come before the switch: curl reports a deliberate stop as a write error or an aborted
  // callback, yet callers get it as an outcome flagged true.
  if (transfer.stopped) return Outcome{transfer.response, true};
  switch (code) {
    case CURLE_OK:
      // A response without a body, such as a 204, can finish without on_body being called, so its
      // handler runs here.
      if (!start(transfer)) return Outcome{transfer.response, true};
      return Outcome{transfer.response, false};
    case CURLE_TOO_MANY_REDIRECTS:
      return fail("error following redirect for url (" + url + ")");
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_BAD_CONTENT_ENCODING:
      // A connection lost after the body began is a body error; one lost earlier counts as a
      // failed request. Callers compare the beginning of this text, so changing its wording
      // changes their behaviour.
      if (transfer.started) return fail("request or response body error for url (" + url + ")");
      [[fallthrough]];
    default:
      return fail("error sending request for url (" + url + ")");
  }
}

// A status such as 404 is not an error here: the answer carries it together with the body, and the
// caller judges it.
Result<Http::Answer> Http::fetch(const std::string& url, const Request& request) {
  Answer answer;
  auto outcome = stream(
      url, request,
      [&](const Response& response) {
        answer.status = response.status;
        return true;
      },
      [&](std::span<const std::uint8_t> data) {
        answer.body.append(reinterpret_cast<const char*>(data.data()), data.size());
        return true;
      });
  if (!outcome) return fail(outcome.error());
  return answer;
}

Result<std::string> Http::get(const std::string& url) {
  std::string body;
  auto outcome = stream(
      url, [](const Response&) { return true; },
      [&](std::span<const std::uint8_t> data) {
        body.append(reinterpret_cast<const char*>(data.data()), data.size());
        return true;
      });
  if (!outcome) {
    if (outcome.error().starts_with("request or response body error"))
      return fail("manifest: " + outcome.error());
    return fail(outcome.error());
  }
  return body;
}

Http::Request engine_request(const std::string& token, std::string method,
                             std::optional<std::string> json_body) {
  Http::Request request;
  request.method = std::move(method);
  request.headers.push_back("Authorization: Bearer " + token);
  if (json_body) {
    request.headers.push_back("Content-Type: application/json");
    request.body = std::move(json_body);
  }
  return request;
}

std::string status_text(long status) {
  // The registered status codes and their reason phrases.
  static const std::map<long, const char*> phrases = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  auto found = phrases.find(status);
  // Codes outside the table come back as the bare number: 299 gives "299", while 404 gives "404
  // Not Found".
  if (found == phrases.end()) return std::to_string(status);
  return std::to_string(status) + " " + found->second;
}

}  // namespace quilo::archivio
