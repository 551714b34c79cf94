/*
 * Keeps a table of JavaScript contexts by id, filled by created() and emptied by destroyed() and
 * cleared(), beside the id of the page's main frame. Acceptance is not stored: check() and
 * top_context() judge the table anew on each call, so a context reported before set_top_frame()
 * becomes acceptable once the frame is known. One mutex covers the table and the frame id.
 */
#include "call_window/page_contexts.hpp"

#include "browser/call_browser.hpp"

namespace quilo::call_window {

void PageContexts::set_top_frame(std::string frame_id) {
  std::lock_guard lock(mutex_);
  top_frame_ = std::move(frame_id);
}

std::string PageContexts::top_frame() const {
  std::lock_guard lock(mutex_);
  return top_frame_;
}

void PageContexts::created(const Json& context) {
  if (!context.is_object()) return;
  auto id = context.find("id");
  if (id == context.end() || !id->is_number_integer()) return;
  // A context whose event has no boolean isDefault is still stored, but stays refused.
  Context entry;
  if (auto origin = context.find("origin"); origin != context.end() && origin->is_string())
    entry.origin = origin->get<std::string>();
  if (auto aux = context.find("auxData"); aux != context.end() && aux->is_object()) {
    if (auto frame = aux->find("frameId"); frame != aux->end() && frame->is_string())
      entry.frame = frame->get<std::string>();
    if (auto is_default = aux->find("isDefault"); is_default != aux->end() && is_default->is_boolean())
      entry.is_default = is_default->get<bool>();
  }
  std::lock_guard lock(mutex_);
  contexts_[id->get<std::int64_t>()] = std::move(entry);
}

void PageContexts::destroyed(std::int64_t id) {
  std::lock_guard lock(mutex_);
  contexts_.erase(id);
}

void PageContexts::cleared() {
  std::lock_guard lock(mutex_);
  contexts_.clear();
}

// Needs the mutex held; locking it again here would deadlock. The emptiness test matters because a
// context reported without a frameId has an empty frame, which would otherwise equal a top_frame_
// not yet set.
bool PageContexts::accepted(const Context& context) const {
  return context.is_default && !top_frame_.empty() && context.frame == top_frame_ &&
         context.origin == browser::call_origin;
}

std::optional<std::int64_t> PageContexts::top_context() const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, context] : contexts_) {
    if (accepted(context)) return id;
  }
  return std::nullopt;
}

Result<void> PageContexts::check(std::int64_t context_id) const {
  std::lock_guard lock(mutex_);
  auto found = contexts_.find(context_id);
  if (found != contexts_.end() && accepted(found->second)) return {};
  return fail("binding call refused: context " + std::to_string(context_id) +
              " is not the call page's top frame");
}

}  // namespace quilo::call_window
