/*
 * Reads typed values out of a command call's payload, and throws ArgError with a text naming the
 * key and the command when it cannot. The keyed readers all rest on two lookups, required() and
 * optional(), which differ in how they treat absent and null members. Each reader then checks the
 * JSON type strictly, without converting between strings, numbers and booleans. raw() goes round
 * the lookups and takes the payload whole.
 */
#include "main/args.hpp"

#include "common/json_kind.hpp"

#include <charconv>
#include <limits>

namespace quilo::app {

namespace {

constexpr std::string_view channel_prefix = "__CHANNEL__:";

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + json_kind(value) + ", expected " + std::string(expected);
}

}  // namespace

// Looks only at repeats directly inside the record under `key`. For key `run`, the path ["run",
// "id"] throws with "duplicate field `id`", while a path of one or three steps is passed over.
void Args::refuse_repeats(std::string_view key) const {
  for (const auto& path : call_.repeated_keys) {
    if (path.size() == 2 && path[0] == key) throw ArgError{invalid(key, "duplicate field `" + path[1] + "`")};
  }
}

// For key `id` of `claude_stop` and detail "x" this gives "invalid args `id` for command
// `claude_stop`: x".
std::string Args::invalid(std::string_view key, std::string_view detail) const {
  return "invalid args `" + std::string(key) + "` for command `" + call_.name + "`: " + std::string(detail);
}

std::string Args::reader_message(const Json::exception& e) {
  // nlohmann prefixes "[json.exception.type_error.302] "; the rest is the message.
  std::string_view text = e.what();
  // In the prefix shown above, the closing bracket is at index 30, so 32 characters go, the space
  // included. A text without such a prefix is returned unchanged.
  if (auto end = text.find("] "); text.starts_with("[json.exception") && end != std::string_view::npos) {
    text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// Gives null for an absent key, for a JSON null and for a payload that is not an object; only a
// bytes payload throws. The pointer leads into the call's payload, so it is good only while that
// stays unchanged.
const Json* Args::optional(std::string_view key) {
  if (std::holds_alternative<Bytes>(call_.payload)) {
    throw ArgError{invalid(key, "command " + call_.name + " expected a value for key " + std::string(key) +
                                    " but the IPC call used a bytes payload")};
  }
  const Json& payload = std::get<Json>(call_.payload);
  if (!payload.is_object()) return nullptr;
  auto found = payload.find(std::string(key));
  if (found == payload.end() || found->is_null()) return nullptr;
  return &*found;
}

// Unlike optional(), this returns a member that is present but null. text() then reports a wrong
// type for it, not a missing key.
const Json& Args::required(std::string_view key) {
  if (std::holds_alternative<Bytes>(call_.payload)) {
    throw ArgError{invalid(key, "command " + call_.name + " expected a value for key " + std::string(key) +
                                    " but the IPC call used a bytes payload")};
  }
  const Json& payload = std::get<Json>(call_.payload);
  if (payload.is_object()) {
    auto found = payload.find(std::string(key));
    if (found != payload.end()) return *found;
  }
  throw ArgError{invalid(key, "command " + call_.name + " missing required key " + std::string(key))};
}

std::string Args::text(std::string_view key) {
  const Json& member = required(key);
  if (!member.is_string()) throw ArgError{invalid(key, invalid_type(member, "a string"))};
  return member.get<std::string>();
}

std::optional<std::string> Args::opt_text(std::string_view key) {
  const Json* member = optional(key);
  if (member == nullptr) return std::nullopt;
  if (!member->is_string()) throw ArgError{invalid(key, invalid_type(*member, "a string"))};
  return member->get<std::string>();
}

bool Args::flag(std::string_view key) {
  const Json& member = required(key);
  if (!member.is_boolean()) throw ArgError{invalid(key, invalid_type(member, "a boolean"))};
  return member.get<bool>();
}

std::uint32_t Args::u32(std::string_view key) {
  const Json& member = required(key);
  // is_number_integer() is also true for unsigned values. Testing the sign first keeps a negative
  // number from wrapping round in the conversion to uint64_t.
  if (member.is_number_unsigned() || (member.is_number_integer() && member.get<std::int64_t>() >= 0)) {
    auto value = member.get<std::uint64_t>();
    // 4294967295 is the largest value that passes; 4294967296 is refused as an invalid value.
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      throw ArgError{invalid(key, "invalid value: integer `" + member.dump() + "`, expected u32")};
    }
    return static_cast<std::uint32_t>(value);
  }
  // Only negative integers are left here, such as -1. A fraction such as 1.5 is no integer and
  // falls through to the type error.
  if (member.is_number_integer()) {
    throw ArgError{invalid(key, "invalid value: integer `" + member.dump() + "`, expected u32")};
  }
  throw ArgError{invalid(key, invalid_type(member, "u32"))};
}

std::optional<std::int64_t> Args::opt_i64(std::string_view key) {
  const Json* member = optional(key);
  if (member == nullptr) return std::nullopt;
  // Values stored as signed always fit. Unsigned ones are excluded here because they can exceed
  // the signed range, and are checked below: 9223372036854775807 passes and 9223372036854775808
  // does not.
  if (member->is_number_integer() && !member->is_number_unsigned()) return member->get<std::int64_t>();
  if (member->is_number_unsigned()) {
    auto value = member->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw ArgError{invalid(key, "invalid value: integer `" + member->dump() + "`, expected i64")};
    }
    return static_cast<std::int64_t>(value);
  }
  throw ArgError{invalid(key, invalid_type(*member, "i64"))};
}

// A JSON null is passed on as a value here, whereas opt_value() turns it into nullopt.
Json Args::value(std::string_view key) { return required(key); }

std::optional<Json> Args::opt_value(std::string_view key) {
  const Json* member = optional(key);
  if (member == nullptr) return std::nullopt;
  return *member;
}

// An empty array gives an empty vector, which stays distinct from the nullopt of an absent or null
// member. One item that is not a string refuses the whole list.
std::optional<std::vector<std::string>> Args::opt_texts(std::string_view key) {
  const Json* member = optional(key);
  if (member == nullptr) return std::nullopt;
  if (!member->is_array()) throw ArgError{invalid(key, invalid_type(*member, "a sequence"))};
  std::vector<std::string> texts;
  for (const Json& item : *member) {
    if (!item.is_string()) throw ArgError{invalid(key, invalid_type(item, "a string"))};
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

// "__CHANNEL__:7" leaves the digits "7" after the prefix and so asks for channel 7. The page's
// text is checked in full before the call's channels are looked at.
std::shared_ptr<shell::ChannelSink> Args::channel(std::string_view key) {
  const Json& member = required(key);
  if (!member.is_string()) throw ArgError{invalid(key, invalid_type(member, "a string"))};
  const auto& text = member.get_ref<const std::string&>();
  auto bad = [&] {
    return ArgError{invalid(key, "invalid channel value `" + text + "`, expected a string in the `" +
                                     std::string(channel_prefix) + "ID` format")};
  };
  if (!text.starts_with(channel_prefix)) throw bad();
  std::string_view digits = std::string_view(text).substr(channel_prefix.size());
  std::uint32_t id = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // from_chars stops quietly at the first character it cannot use, so the end must be compared as
  // well: "7x" parses as 7 but is refused. An empty ID, "-1" and 4294967296 are refused too.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) throw bad();
  // A call without channels gives a null sink even for a well-formed value.
  if (!call_.channels) return nullptr;
  return call_.channels->channel(id);
}

shell::TextChannel Args::text_channel(std::string_view key) { return shell::TextChannel(channel(key)); }

shell::ValueChannel Args::value_channel(std::string_view key) { return shell::ValueChannel(channel(key)); }

shell::RawRequest Args::raw() {
  shell::RawRequest request;
  // Moves the bytes out of the call, so a body can be taken only once.
  if (auto* bytes = std::get_if<Bytes>(&call_.payload)) request.body = std::move(*bytes);
  request.headers = call_.headers;
  return request;
}

}  // namespace quilo::app
