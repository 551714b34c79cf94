#pragma once
// The single review-browser slot, shared by the review commands and the exit
// handler. Its lock is held only to look, take or store, never across a
// DevTools call (shutdown alone kills the browser while holding it).
#include <memory>

#include "browser/session.hpp"

namespace quilo::iterate {

// Takes the session out, leaving the slot empty.
std::shared_ptr<browser::Session> take_session();
// Stores a session, replacing what the slot holds.
void store_session(std::shared_ptr<browser::Session> session);

}  // namespace quilo::iterate
