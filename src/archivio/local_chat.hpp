#pragma once
// The local chat: the engine's own model answers, its streamed events relayed
// while LOCAL_CHAT keeps the value the chat set when it began.
//
// local_chat_generation()  LOCAL_CHAT: each chat and each
//                          archivio_local_chat_stop adds one; a chat whose
//                          value is no longer current stops within 250 ms.
// local_chat(state, notebook, question, chat, channel) -> nothing when the
//   answer ended or the chat was stopped. Each "data:" line of the answer that
//   holds one JSON value goes on `channel`, in order; other lines are skipped.
//   "Il motore dell'Vavezoru è spento" (the counter stays as it was)
//   the client's text when the request fails
//   the engine's body text (possibly empty) for a status outside 200..299
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "archivio/vavezoru.hpp"
#include "common/result.hpp"
#include "shell/event_channel.hpp"

namespace quilo::archivio {

std::atomic<std::uint64_t>& local_chat_generation();

Result<void> local_chat(Vavezoru& state, const std::string& notebook, const std::string& question,
                        const std::optional<std::string>& chat, const shell::ValueChannel& channel);

}  // namespace quilo::archivio
