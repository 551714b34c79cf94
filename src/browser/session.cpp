/*
 * Turns the asynchronous DevTools socket into blocking calls. `exchange` registers a slot under a
 * fresh id, queues the request and sleeps until the slot is filled or closed, or a deadline
 * passes. The browser process and the page's session id each have their own mutex, so a waiting
 * call blocks neither.
 */
#include "browser/session.hpp"

namespace quilo::browser {

Session::Session(std::shared_ptr<DevtoolsSocket> socket, std::shared_ptr<PendingTable> pending,
                 std::optional<process::Child> child, std::shared_ptr<Clock> clock)
    : socket_(std::move(socket)),
      pending_(std::move(pending)),
      clock_(std::move(clock)),
      child_(std::move(child)) {}

Result<Json> Session::send(std::string_view method, const Json& params, bool on_page) {
  return exchange(method, params, on_page, std::nullopt);
}

Result<Json> Session::send_within(std::string_view method, const Json& params, bool on_page,
                                  std::chrono::milliseconds limit) {
  return exchange(method, params, on_page, limit);
}

Result<Json> Session::exchange(std::string_view method, const Json& params, bool on_page,
                               std::optional<std::chrono::milliseconds> caller_limit) {
  const std::uint64_t id = next_id_.fetch_add(1);
  Json request{{"id", id}, {"method", std::string(method)}, {"params", params}};
  if (on_page) request["sessionId"] = page_session();

  // The slot is in the table before the message can reach the browser, so no
  // answer can come before its entry.
  auto slot = std::make_shared<ReplySlot>();
  pending_->add(id, slot);
  if (!socket_->queue(request.dump())) {
    pending_->remove(id);
    return fail("The browser closed.");
  }

  const auto started = clock_->now();
  const auto deadline = started + call_limit;
  // Without a caller's limit both deadlines are equal. With 5 seconds the caller's ends the wait
  // first; with 40 the 30-second one does.
  const auto caller_deadline = caller_limit ? started + *caller_limit : deadline;
  std::unique_lock lock(slot->mutex);
  const bool settled = clock_->wait_until(lock, slot->changed, std::min(deadline, caller_deadline),
                                          [&] { return slot->outcome.has_value() || slot->closed; });
  if (settled) {
    // The outcome is looked at before `closed`, so an answer delivered just before the connection
    // ended still reaches the caller.
    if (slot->outcome) return std::move(*slot->outcome);
    return fail("The browser closed.");
  }
  if (caller_limit && caller_deadline < deadline) return fail("timed out");
  // The slot's lock is given up first, so this thread doesn't hold it while entering the table.
  lock.unlock();
  pending_->remove(id);
  return fail("The browser didn't answer " + std::string(method) + " within 30 seconds.");
}

void Session::kill() {
  std::lock_guard lock(child_mutex_);
  if (!child_) return;
  auto ended = child_->try_wait();
  // A failed status check also leads to the kill; otherwise the wait below could block on a
  // browser still running.
  if (!ended || !ended->has_value()) child_->kill();
  (void)child_->wait();
}

bool Session::exited() {
  std::lock_guard lock(child_mutex_);
  // A session without a process counts as ended.
  if (!child_) return true;
  auto ended = child_->try_wait();
  return ended && ended->has_value();
}

void Session::use_page(std::string id) {
  std::lock_guard lock(page_mutex_);
  page_session_ = std::move(id);
}

std::string Session::page_session() const {
  std::lock_guard lock(page_mutex_);
  return page_session_;
}

}  // namespace quilo::browser
