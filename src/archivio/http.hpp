#pragma once
// The archive's HTTP client (libcurl), no time limit, one per command.
//   Http(ca_file)        the release host: https only, redirects followed (at
//                        most ten, https only)
//   Http::loopback()     the local engine: plain http, no redirects; callers
//                        build every address from 127.0.0.1 and the port
//
// Failure texts, in the form the manifest's errors show them:
//   "error sending request for url (<url>)"      no connection, TLS, not https
//   "error following redirect for url (<url>)"   too many redirects
//   "request or response body error for url (<url>)"  the body broke off
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace quilo::archivio {

class Http {
 public:
  // `ca_file`: a CA bundle to trust instead of the system's (tests); empty in
  // product builds.
  explicit Http(std::string ca_file = {});
  static Http loopback();
  ~Http();
  Http(Http&& other) noexcept;
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;
  Http& operator=(Http&&) = delete;

  struct Request {
    std::string method = "GET";
    std::vector<std::string> headers;  // "Name: value"
    std::optional<std::string> body;
    // Checked while the transfer waits; true abandons it (it then ends as
    // stopped by a handler).
    std::function<bool()> cancelled;
  };

  struct Response {
    long status = 0;
    std::optional<std::uint64_t> length;  // the declared body length
  };
  // Called once when the final response's headers are in; false stops the
  // transfer (no failure text of its own: the caller knows why).
  using OnResponse = std::function<bool(const Response&)>;
  // Called per data part; false stops the transfer.
  using OnData = std::function<bool(std::span<const std::uint8_t>)>;

  struct Outcome {
    Response response;
    bool stopped = false;  // a handler answered false
  };
  // The failure text when the request failed without a handler stopping it.
  Result<Outcome> stream(const std::string& url, const OnResponse& on_response, const OnData& on_data);
  Result<Outcome> stream(const std::string& url, const Request& request, const OnResponse& on_response,
                         const OnData& on_data);

  // The whole body as text, whatever the status.
  Result<std::string> get(const std::string& url);

  struct Answer {
    long status = 0;
    std::string body;
  };
  // The status and whole body of one request.
  Result<Answer> fetch(const std::string& url, const Request& request);

 private:
  void* curl_;
  std::string ca_file_;
  bool loopback_ = false;
};

// A request to the engine with its bearer token; a JSON body makes it a POST.
Http::Request engine_request(const std::string& token, std::string method = "GET",
                             std::optional<std::string> json_body = std::nullopt);

// "404 Not Found"; the code alone when it has no standard phrase.
std::string status_text(long status);

}  // namespace quilo::archivio
