/*
 * Sends a question to the local engine and relays its streamed answer to the channel. A transfer
 * thread fills a shared Exchange under its mutex, while the calling thread empties it, cuts the
 * bytes into lines and watches the stop counter. The two sides signal through one condition
 * variable in one direction and the abandoned flag in the other. The Exchange is owned jointly,
 * because the chat may return while the transfer is still winding down.
 */
#include "archivio/local_chat.hpp"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "archivio/http.hpp"
#include "archivio/state.hpp"
#include "archivio/text.hpp"
#include "common/thread.hpp"
#include "percent/utf8.hpp"

namespace quilo::archivio {

namespace {

// The longest wait before the stop counter is looked at again when no data arrives.
constexpr std::chrono::milliseconds stop_check{250};

// What the transfer thread hands to the chat: pieces of the answer as they
// arrive, and how the transfer ended.
struct Exchange {
  // Guards the fields below except abandoned, which is atomic because the chat sets it and the
  // cancelled callback reads it without the lock.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> pieces;
  long status = 0;
  std::string error_body;
  bool done = false;
  std::optional<std::string> failure;
  std::atomic<bool> abandoned = false;
};

// Consumes the complete lines and leaves an unfinished tail in the buffer for the next piece.
// Decoding waits for the newline, so a character split between two pieces is whole again by then.
void relay_lines(std::string& buffer, const shell::ValueChannel& channel) {
  for (auto end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n')) {
    auto line = trim(percent::to_utf8_lossy(std::string_view(buffer).substr(0, end)));
    buffer.erase(0, end + 1);
    if (!line.starts_with("data:") || percent::decode_code_points(line).size() < 5) continue;
    // With exceptions off, bad JSON comes back as a discarded value and the line is skipped
    // without ending the chat.
    auto value = Json::parse(trim(std::string_view(line).substr(5)), nullptr, false);
    if (value.is_discarded()) continue;
    channel.send(value);
  }
}

}  // namespace

Result<void> local_chat(Vavezoru& state, const std::string& notebook, const std::string& question,
                        const std::optional<std::string>& chat, const shell::ValueChannel& channel) {
  auto engine = endpoint(state);
  if (!engine) return fail(engine.error());
  // The new value is this chat's ticket. If the counter was 4, this chat holds 5; a stop or a
  // newer chat makes it 6, and stopped() turns true.
  const auto generation = local_chat_generation().fetch_add(1) + 1;
  auto stopped = [generation] { return local_chat_generation().load() != generation; };

  auto exchange = std::make_shared<Exchange>();
  Json body = {
      {"chat_id", chat ? Json(*chat) : Json(nullptr)}, {"notebook_id", notebook}, {"question", question}};
  auto request = engine_request(engine->token, "POST", body.dump());
  // Lets a transfer that is receiving nothing notice the abandonment; the handlers below run only
  // when something arrives.
  request.cancelled = [exchange] { return exchange->abandoned.load(); };
  auto url = "http://127.0.0.1:" + std::to_string(engine->port) + "/api/chat";

  // The transfer runs on its own thread so that the chat can look at the stop
  // counter while it waits; an abandoned transfer ends by itself.
  auto transfer = start_thread("quilo-local-chat", [exchange, url, request = std::move(request)]() {
    auto http = Http::loopback();
    auto outcome = http.stream(
        url, request,
        [&](const Http::Response& response) {
          std::lock_guard lock(exchange->mutex);
          exchange->status = response.status;
          return !exchange->abandoned;
        },
        [&](std::span<const std::uint8_t> part) {
          std::lock_guard lock(exchange->mutex);
          std::string piece(reinterpret_cast<const char*>(part.data()), part.size());
          // The status was stored by the response handler before any data. Outside 200 to 299 the
          // body is an error text, so it is gathered whole and not relayed.
          if (exchange->status >= 200 && exchange->status <= 299) {
            exchange->pieces.push_back(std::move(piece));
          } else {
            exchange->error_body += piece;
          }
          exchange->changed.notify_all();
          return !exchange->abandoned;
        });
    std::lock_guard lock(exchange->mutex);
    if (!outcome) exchange->failure = outcome.error();
    exchange->done = true;
    exchange->changed.notify_all();
  });
  if (!transfer) return fail(transfer.error());

  std::string buffer;
  while (true) {
    std::deque<std::string> pieces;
    bool done = false;
    {
      std::unique_lock lock(exchange->mutex);
      exchange->changed.wait_for(lock, stop_check,
                                 [&] { return !exchange->pieces.empty() || exchange->done; });
      // Pieces and done are read under the same lock, and done is set after the last piece, so
      // seeing done means the final pieces are in hand.
      pieces.swap(exchange->pieces);
      done = exchange->done;
    }
    for (auto& piece : pieces) {
      buffer += piece;
      relay_lines(buffer, channel);
    }
    // Tested after relaying and before the outcome, so a stopped chat returns success even if the
    // transfer failed meanwhile.
    if (stopped()) {
      exchange->abandoned = true;
      return {};
    }
    if (!done) continue;
    std::lock_guard lock(exchange->mutex);
    if (exchange->failure) return fail(*exchange->failure);
    if (exchange->status < 200 || exchange->status > 299) {
      // A body that is not valid UTF-8 is replaced by an empty failure text.
      return fail(valid_utf8(exchange->error_body) ? exchange->error_body : std::string());
    }
    return {};
  }
}

}  // namespace quilo::archivio
