#pragma once
// Small pieces every plug-in uses: reading JSON arguments with clear errors,
// and answering from the blocking pool so disk and network work never runs on
// the main loop.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "shell/arg_reader.hpp"
#include "shell/command_call.hpp"
#include "shell/runtime.hpp"

namespace quilo::shell::plugin {

// The plug-ins' reader of their argument object (see shell/arg_reader.hpp):
// "missing argument <key>", "argument <key> must be <kind>". Take the object
// from the call with `ArgReader::object_of`.
inline ArgReader reader(const Json& arguments) { return ArgReader(arguments, ArgTexts::plugin); }
ArgReader reader(Json&& arguments) = delete;

// Sends a result: Json as the JSON answer, Bytes as a raw answer, void as null.
void answer(CommandReply& reply, Result<Json> result);
void answer(CommandReply& reply, Result<Bytes> result);
void answer(CommandReply& reply, Result<void> result);

// Runs `work` on the blocking pool and answers with what it returns. A thrown
// exception is recorded and answered as a failure, never lost.
template <class Work>
void answer_blocking(const CommandCall& call, Work work) {
  Runtime::get().spawn_blocking([reply = call.reply, name = call.name, work = std::move(work)]() mutable {
    try {
      answer(*reply, work());
    } catch (const std::exception& error) {
      record_failure(error.what(), name);
      reply->error(name + " failed: " + error.what());
    }
  });
}

}  // namespace quilo::shell::plugin
