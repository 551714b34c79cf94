#pragma once
// The local-chat generation: a running local chat relays the engine's events
// only while this keeps the value it had when the chat began.
#include <atomic>
#include <cstdint>

namespace quilo::archivio {

std::atomic<std::uint64_t>& local_chat_generation();

}  // namespace quilo::archivio
