/*
 * Turns a plug-in's Result into a reply: the value on success, else the error's text.
 */
#include "shell/plugins/plugin_support.hpp"

namespace quilo::shell::plugin {

void answer(CommandReply& reply, Result<Json> result) {
  if (result) {
    // Invalid UTF-8 becomes the replacement character; dump would otherwise throw on it.
    reply.json(result->dump(-1, ' ', false, Json::error_handler_t::replace));
  } else {
    reply.error(std::move(result.error()));
  }
}

void answer(CommandReply& reply, Result<Bytes> result) {
  if (result) {
    reply.bytes(std::move(*result));
  } else {
    reply.error(std::move(result.error()));
  }
}

void answer(CommandReply& reply, Result<void> result) {
  if (result) {
    reply.json("null");
  } else {
    reply.error(std::move(result.error()));
  }
}

}  // namespace quilo::shell::plugin
