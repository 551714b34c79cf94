#include "shell/plugins/plugin_support.hpp"

namespace quilo::shell::plugin {
namespace {

const Json* member(const Json& arguments, std::string_view key) {
  auto found = arguments.find(key);
  if (found == arguments.end() || found->is_null()) return nullptr;
  return &*found;
}

std::string must_be(std::string_view key, std::string_view kind) {
  return "argument " + std::string(key) + " must be " + std::string(kind);
}

}  // namespace

Result<const Json*> arguments(const CommandCall& call) {
  const auto* json = std::get_if<Json>(&call.payload);
  if (json == nullptr) return fail("expected a JSON argument object, got bytes");
  if (!json->is_object()) return fail("expected a JSON argument object");
  return json;
}

Result<std::string> text(const Json& arguments, std::string_view key) {
  const auto* value = member(arguments, key);
  if (value == nullptr) return fail("missing argument " + std::string(key));
  if (!value->is_string()) return fail(must_be(key, "a text"));
  return value->get<std::string>();
}

Result<std::optional<std::string>> opt_text(const Json& arguments, std::string_view key) {
  const auto* value = member(arguments, key);
  if (value == nullptr) return std::optional<std::string>();
  if (!value->is_string()) return fail(must_be(key, "a text"));
  return std::optional<std::string>(value->get<std::string>());
}

Result<bool> flag(const Json& arguments, std::string_view key) {
  const auto* value = member(arguments, key);
  if (value == nullptr) return false;
  if (!value->is_boolean()) return fail(must_be(key, "true or false"));
  return value->get<bool>();
}

Result<std::uint64_t> u64(const Json& arguments, std::string_view key) {
  const auto* value = member(arguments, key);
  if (value == nullptr) return fail("missing argument " + std::string(key));
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (!value->is_number_integer() || value->get<std::int64_t>() < 0) {
    return fail(must_be(key, "a whole number of 0 or more"));
  }
  return static_cast<std::uint64_t>(value->get<std::int64_t>());
}

Result<std::int64_t> i64(const Json& arguments, std::string_view key) {
  const auto* value = member(arguments, key);
  if (value == nullptr) return fail("missing argument " + std::string(key));
  if (!value->is_number_integer()) return fail(must_be(key, "a whole number"));
  return value->get<std::int64_t>();
}

void answer(CommandReply& reply, Result<Json> result) {
  if (result) {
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
