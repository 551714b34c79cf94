#pragma once
// One row of the command table: a name, how it runs, and its body, which reads
// the arguments (Args) and turns the area's result into an answer.
//
//   {"claude_stop", RunMode::call, [](Args& a) { return answer(claude::stop(a.u32("id"))); }},
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/bytes.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "main/args.hpp"

namespace quilo::app {

enum class RunMode {
  call,           // inside the dispatcher call, on the main thread
  task,           // as a task on the runtime
  task_blocking,  // as a task whose work is blocking (runs on the blocking pool)
  task_long,      // blocking work that may take minutes (browser sessions, the archive's engine,
                  // starting runs): a pool of its own, so short blocking calls never wait behind it
};

// A serialised JSON value, or raw bytes.
struct Reply {
  std::variant<std::string, Bytes> body;
};
using Answer = Result<Reply>;

using CommandBody = Answer (*)(Args&);

struct CommandRow {
  std::string_view name;
  RunMode mode;
  CommandBody body;
};

// Values into replies: nothing is null, bytes stay raw, optional empty is null,
// everything else goes through its to_json (records keep declared order).
inline Reply to_reply(std::monostate) { return Reply{std::string("null")}; }
inline Reply to_reply(Bytes bytes) { return Reply{std::move(bytes)}; }
template <class T>
requires(!std::is_same_v<std::remove_cvref_t<T>, Bytes>) Reply to_reply(const T& value) {
  return Reply{OrderedJson(value).dump()};
}
template <class T>
Reply to_reply(const std::optional<T>& value) {
  if (!value) return Reply{std::string("null")};
  return to_reply(*value);
}

template <class T>
Answer answer(Result<T> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  if constexpr (std::is_void_v<T>) {
    return to_reply(std::monostate{});
  } else {
    return to_reply(std::move(*result));
  }
}
template <class T>
Answer answer(T value) {
  return to_reply(std::move(value));
}
inline Answer null_answer() { return to_reply(std::monostate{}); }

}  // namespace quilo::app
