/*
 * Keeps the listeners of all pages in one list guarded by a mutex and turns an emitted event into
 * callback messages. Both ways of emitting meet in deliver, which picks the matching listeners and
 * builds their messages under the lock, then queues them once it is released. Windows are held
 * weakly, so a listener does not keep its window alive.
 */
#include "shell/gtk/event_hub.hpp"

#include <algorithm>

namespace quilo::shell::gtk {

std::uint32_t EventHub::listen(const std::shared_ptr<PageWindow>& window, std::string event,
                               std::optional<std::string> target, std::uint32_t handler) {
  std::lock_guard lock(mutex_);
  const std::uint32_t id = next_id_++;
  // The document number is taken at registration and travels with each message, since a handler
  // number belongs to that document's callbacks.
  listeners_.push_back(
      {window, window.get(), std::move(event), std::move(target), id, handler, window->document()});
  return id;
}

void EventHub::unlisten(const PageWindow& window, std::string_view event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& listener) {
    // The id alone would find the listener; the other two tests stop a page from removing another
    // window's listener or one for another event.
    return listener.key == &window && listener.id == id && listener.event == event;
  });
}

void EventHub::forget(const PageWindow& window) {
  std::lock_guard lock(mutex_);
  // The key is compared as an address and not dereferenced, so this works even when the weak
  // pointer has expired.
  std::erase_if(listeners_, [&](const Listener& listener) { return listener.key == &window; });
}

bool EventHub::listens(std::string_view label, std::string_view event) {
  std::lock_guard lock(mutex_);
  return std::ranges::any_of(listeners_, [&](const Listener& listener) {
    // Both labels count: a listener in window "main" with target "call" passes this test for
    // "call" but fails the window label test below.
    if (listener.event != event || (listener.target && *listener.target != label)) return false;
    auto window = listener.window.lock();
    return window && window->alive() && window->label() == label;
  });
}

void EventHub::emit(std::string_view event, const Json& payload) { deliver(event, payload, nullptr); }

void EventHub::emit_to(std::string_view target, std::string_view event, const Json& payload) {
  const std::string label(target);
  deliver(event, payload, &label);
}

void EventHub::deliver(std::string_view event, const Json& payload, const std::string* target) {
  struct Delivery {
    std::shared_ptr<PageWindow> window;
    std::uint32_t handler;
    std::string message;
    std::uint64_t document;
  };
  std::vector<Delivery> deliveries;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [](const Listener& listener) { return listener.window.expired(); });
    // Taken once per emit, so every listener reached by the same emit sees the same id.
    const std::uint32_t emit_id = next_emit_id_++;
    for (const auto& listener : listeners_) {
      if (listener.event != event) continue;
      // A global emit has no target here, so it also reaches listeners that named one.
      if (target != nullptr && listener.target && *listener.target != *target) continue;
      auto window = listener.window.lock();
      if (!window || (target != nullptr && window->label() != *target)) continue;
      Json message = Json::object();
      message["event"] = std::string(event);
      message["id"] = emit_id;
      message["payload"] = payload;
      // Bytes that are not UTF-8 become replacement characters; the default handler would throw
      // out of the emit.
      deliveries.push_back({std::move(window), listener.handler,
                            message.dump(-1, ' ', false, Json::error_handler_t::replace), listener.document});
    }
  }
  // Queued outside the lock: a window's queue takes its own lock.
  for (auto& delivery : deliveries)
    delivery.window->queue_message(delivery.handler, std::move(delivery.message), delivery.document);
}

}  // namespace quilo::shell::gtk
