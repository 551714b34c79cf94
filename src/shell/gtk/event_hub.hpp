#pragma once
// Event listeners of the pages, by webview. A page listens with a callback
// registered in its bridge; an event reaches it as that callback's message
// {"event", "id", "payload"}, queued like channel messages, so events and
// channel messages to one page keep their send order. A listener with a
// target label hears global events and events emitted to that label only.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "shell/gtk/page_window.hpp"

namespace quilo::shell::gtk {

class EventHub {
 public:
  // Answers the listener's id, which `unlisten` takes.
  std::uint32_t listen(const std::shared_ptr<PageWindow>& window, std::string event,
                       std::optional<std::string> target, std::uint32_t handler);
  // Removes the listener of this window with this id; an unknown id does nothing.
  void unlisten(const PageWindow& window, std::string_view event, std::uint32_t id);
  // Every listener of `event` in every window.
  void emit(std::string_view event, const Json& payload);
  // Only listeners in the window labelled `target`.
  void emit_to(std::string_view target, std::string_view event, const Json& payload);
  // A window navigated or went away: its page's callbacks are gone.
  void forget(const PageWindow& window);
  // Whether the page of the window labelled `label` listens for `event`
  // emitted to that label.
  bool listens(std::string_view label, std::string_view event);

 private:
  struct Listener {
    std::weak_ptr<PageWindow> window;
    const PageWindow* key;
    std::string event;
    std::optional<std::string> target;
    std::uint32_t id;
    std::uint32_t handler;
    std::uint64_t document;  // the document whose callback `handler` is
  };
  void deliver(std::string_view event, const Json& payload, const std::string* target);

  std::mutex mutex_;
  std::uint32_t next_id_ = 1;
  std::uint32_t next_emit_id_ = 1;
  std::vector<Listener> listeners_;
};

}  // namespace quilo::shell::gtk
