#pragma once
// Which JavaScript contexts of the call page may use the IPC binding. The
// browser adds a binding to every context of the page (frames, isolated
// worlds), so each call names its context and is accepted only from the
// default context of the top frame while it shows the call origin. A
// `srcdoc` or foreign frame, an extension's isolated world or a page that
// navigated elsewhere is refused.
//
// Fed from the debugging protocol's Runtime.executionContextCreated /
// Destroyed / Cleared events and the page's main frame id.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"

namespace quilo::call_window {

class PageContexts {
 public:
  void set_top_frame(std::string frame_id);
  std::string top_frame() const;
  // `context` is the event's "context" object.
  void created(const Json& context);
  void destroyed(std::int64_t id);
  void cleared();

  // Error (logged by the caller, never shown to the page):
  //   "binding call refused: context <id> is not the call page's top frame"
  Result<void> check(std::int64_t context_id) const;

  // The context that check() accepts now, if any: where deliveries go.
  std::optional<std::int64_t> top_context() const;

 private:
  struct Context {
    std::string origin;
    std::string frame;
    bool is_default = false;
  };
  bool accepted(const Context& context) const;  // under the lock
  mutable std::mutex mutex_;
  std::string top_frame_;
  std::map<std::int64_t, Context> contexts_;
};

}  // namespace quilo::call_window
