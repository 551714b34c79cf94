#pragma once
// The install commands' HTTP client (libcurl): https only, redirects followed
// (at most ten, https only), no time limit. One client per command.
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

#include "common/result.hpp"

namespace quilo::archivio {

class Http {
 public:
  // `ca_file`: a CA bundle to trust instead of the system's (tests); empty in
  // product builds.
  explicit Http(std::string ca_file = {});
  ~Http();
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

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

  // The whole body as text, whatever the status.
  Result<std::string> get(const std::string& url);

 private:
  void* curl_;
  std::string ca_file_;
};

// "404 Not Found"; the code alone when it has no standard phrase.
std::string status_text(long status);

}  // namespace quilo::archivio
