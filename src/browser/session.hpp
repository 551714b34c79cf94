#pragma once
// One DevTools connection to the review browser together with the browser
// process. Shared by the session slot and the running review commands; the
// last reference dropped lets the writer end but leaves the browser running:
// only kill() stops it.
//
// send(method, params, on_page) -> the answer's "result" (null when absent)
//   Blocks the calling thread (commands run on the blocking pool). Requests
//   are {"id","method","params"[,"sessionId"]} with ids 1, 2, ... per session.
//   Errors:
//     "The browser closed."                           (connection ended / writer stopped)
//     the browser's error "message", or "The browser refused."
//     "The browser didn't answer <method> within 30 seconds."
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "browser/clock.hpp"
#include "browser/devtools_socket.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "process/child.hpp"

namespace quilo::browser {

class Session {
 public:
  Session(std::shared_ptr<DevtoolsSocket> socket, std::shared_ptr<PendingTable> pending,
          std::optional<process::Child> child, std::shared_ptr<Clock> clock = steady_clock());
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Result<Json> send(std::string_view method, const Json& params, bool on_page);

  // send() under a shorter limit of the caller's: when it passes first the
  // answer is "timed out" and the request stays waiting until its answer comes
  // (and is dropped) or the connection ends.
  Result<Json> send_within(std::string_view method, const Json& params, bool on_page,
                           std::chrono::milliseconds limit);

  // Kills the browser (SIGKILL to it alone) unless it has already exited, then
  // reaps it. Blocks until it has ended. The socket is left alone: the reader
  // ends by itself when the browser's end of it closes.
  void kill();

  // Without waiting: whether the browser process has ended (false when that
  // cannot be told).
  bool exited();

  void use_page(std::string id);
  std::string page_session() const;

  static constexpr std::chrono::seconds call_limit{30};

 private:
  Result<Json> exchange(std::string_view method, const Json& params, bool on_page,
                        std::optional<std::chrono::milliseconds> caller_limit);

  std::shared_ptr<DevtoolsSocket> socket_;
  std::shared_ptr<PendingTable> pending_;
  std::shared_ptr<Clock> clock_;
  std::mutex child_mutex_;
  std::optional<process::Child> child_;
  mutable std::mutex page_mutex_;
  std::string page_session_;
  std::atomic<std::uint64_t> next_id_{1};
};

}  // namespace quilo::browser
