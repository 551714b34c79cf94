/*
 * Keeps the one review session behind a mutex. Starting and stopping move it out with
 * take_session, commands share it through current, and a finished start puts the new one in.
 */
#include "iterate/slot.hpp"

#include <mutex>

#include "iterate/iterate.hpp"

namespace quilo::iterate {

namespace {

struct Slot {
  std::mutex mutex;
  std::shared_ptr<browser::Session> session;
};

Slot& slot() {
  static Slot* instance = new Slot();  // never destroyed: the exit handler may run late
  return *instance;
}

}  // namespace

std::shared_ptr<browser::Session> take_session() {
  std::lock_guard lock(slot().mutex);
  // Moving from a shared_ptr leaves it null, which is what empties the slot.
  return std::move(slot().session);
}

void store_session(std::shared_ptr<browser::Session> session) {
  std::lock_guard lock(slot().mutex);
  slot().session = std::move(session);
}

Result<std::shared_ptr<browser::Session>> current() {
  std::lock_guard lock(slot().mutex);
  if (!slot().session) return fail(not_open_text);
  return slot().session;
}

void shutdown() {
  std::lock_guard lock(slot().mutex);
  // The slot is emptied as well, so later commands report that no review is open.
  auto session = std::move(slot().session);
  if (session) session->kill();
}

}  // namespace quilo::iterate
