/*
 * Turns the JSON arguments of one command call into typed values, or into a refusal worded for the
 * reader's text family. A typed read goes through lookup(), then required() or optional(), then
 * from() or from_optional(), which hand the member found to a converter. Between these steps a
 * result has three states: an error, a null pointer for an absent key, or a pointer to the value.
 * The reader borrows the call and its JSON, so both must outlive it.
 */
#include "shell/arg_reader.hpp"

#include <charconv>
#include <limits>

#include "common/json_kind.hpp"

namespace quilo::shell {

namespace {

constexpr std::string_view channel_prefix = "__CHANNEL__:";

// Reads a member that must be there with `convert`.
template <class T, class Convert>
Result<T> from(Result<const Json*> member, Convert convert) {
  // The double dereference below relies on required() having turned an absent key into an error; a
  // member from optional() could be null here.
  if (!member) return fail(member.error());
  return convert(**member);
}

// Reads a member that may be absent with `convert`.
template <class T, class Convert>
Result<std::optional<T>> from_optional(Result<const Json*> member, Convert convert) {
  if (!member) return fail(member.error());
  // Absence is a success with an empty value and the converter is not run; a value that is present
  // but wrong still fails.
  if (*member == nullptr) return std::optional<T>();
  Result<T> value = convert(**member);
  if (!value) return fail(value.error());
  return std::optional<T>(std::move(*value));
}

}  // namespace

// A JSON payload that is not an object sets no object_, so its keys read as absent instead of
// failing here; object_of() is the call that refuses such a payload outright.
ArgReader::ArgReader(const CommandCall& call, ArgTexts texts)
    : bytes_(std::holds_alternative<Bytes>(call.payload)), call_(&call), command_(call.name), texts_(texts) {
  if (const auto* json = std::get_if<Json>(&call.payload); json != nullptr && json->is_object())
    object_ = json;
}

// Reads a bare object with no call attached: channel() then yields an empty sink and
// refuse_repeats() has nothing to check.
ArgReader::ArgReader(const Json& object, ArgTexts texts, std::string command)
    : object_(object.is_object() ? &object : nullptr), command_(std::move(command)), texts_(texts) {}

Result<const Json*> ArgReader::object_of(const CommandCall& call) {
  const auto* json = std::get_if<Json>(&call.payload);
  if (json == nullptr) return fail("expected a JSON argument object, got bytes");
  if (!json->is_object()) return fail("expected a JSON argument object");
  return json;
}

Result<const Json*> ArgReader::lookup(std::string_view key) const {
  // Only the command family has its own text for a bytes payload. In the other families there is
  // no object to search, so the key counts as absent and required() reports it missing.
  if (bytes_ && texts_ == ArgTexts::command) {
    return fail(invalid(key, "command " + command_ + " expected a value for key " + std::string(key) +
                                 " but the IPC call used a bytes payload"));
  }
  if (object_ == nullptr) return nullptr;
  auto found = object_->find(key);
  if (found == object_->end()) return nullptr;
  // The command family keeps an explicit null, so text() on {"a": null} complains of the type,
  // while the other families report "a" as missing.
  if (found->is_null() && texts_ != ArgTexts::command) return nullptr;
  return &*found;
}

Result<const Json*> ArgReader::required(std::string_view key) const {
  auto member = lookup(key);
  // An error from lookup() passes through unchanged; only a successful null pointer becomes the
  // missing-key text.
  if (member && *member == nullptr) return fail(missing(key));
  return member;
}

Result<const Json*> ArgReader::optional(std::string_view key) const {
  auto member = lookup(key);
  // Needed for the command family, where lookup() lets a null value through: here null and absent
  // mean the same in every family.
  if (member && *member != nullptr && (*member)->is_null()) return nullptr;
  return member;
}

// Cannot fail: a bytes payload, an absent key and a null value all answer false.
bool ArgReader::has(std::string_view key) const {
  if (object_ == nullptr) return false;
  auto found = object_->find(key);
  return found != object_->end() && !found->is_null();
}

Result<std::string> ArgReader::as_text(std::string_view key, const Json& value) const {
  if (!value.is_string()) return fail(wrong_type(key, value, Kind::text));
  return value.get<std::string>();
}

Result<bool> ArgReader::as_flag(std::string_view key, const Json& value) const {
  if (!value.is_boolean()) return fail(wrong_type(key, value, Kind::flag));
  return value.get<bool>();
}

Result<std::int64_t> ArgReader::as_i64(std::string_view key, const Json& value) const {
  if (!value.is_number_integer()) return fail(wrong_type(key, value, Kind::i64));
  // is_number_integer() holds for signed and unsigned storage alike. A signed value already fits;
  // an unsigned one may not, so 9223372036854775808 is refused below as out of range. A number
  // stored as floating point, such as 2.0, was refused above as the wrong type.
  if (!value.is_number_unsigned()) return value.get<std::int64_t>();
  auto number = value.get<std::uint64_t>();
  if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return fail(out_of_range(key, value, Kind::i64));
  }
  return static_cast<std::int64_t>(number);
}

Result<int> ArgReader::as_size(std::string_view key, const Json& value) const {
  // The range is checked on the double, before the cast, because converting a double that int
  // cannot hold is undefined. Fractions are accepted and cut: 10.7 gives 10, but 100000.5 and -0.5
  // are refused.
  if (!value.is_number() || value.get<double>() < 0 || value.get<double>() > 100000) {
    return fail(wrong_type(key, value, Kind::size));
  }
  return static_cast<int>(value.get<double>());
}

Result<std::vector<std::string>> ArgReader::as_texts(std::string_view key, const Json& value) const {
  if (!value.is_array()) return fail(wrong_type(key, value, Kind::list));
  std::vector<std::string> texts;
  for (const Json& item : value) {
    // One bad item refuses the whole list. The item, not the list, is passed on, so the command
    // text names the kind of the offending element. An empty list is valid.
    if (!item.is_string()) return fail(wrong_type(key, item, Kind::list_item));
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

Result<std::string> ArgReader::text(std::string_view key) const {
  return from<std::string>(required(key), [&](const Json& value) { return as_text(key, value); });
}

Result<std::optional<std::string>> ArgReader::opt_text(std::string_view key) const {
  return from_optional<std::string>(optional(key), [&](const Json& value) { return as_text(key, value); });
}

Result<bool> ArgReader::flag(std::string_view key) const {
  return from<bool>(required(key), [&](const Json& value) { return as_flag(key, value); });
}

Result<std::optional<bool>> ArgReader::opt_flag(std::string_view key) const {
  return from_optional<bool>(optional(key), [&](const Json& value) { return as_flag(key, value); });
}

// The default covers an absent key and a null value, not a value of the wrong type, which still
// fails.
Result<bool> ArgReader::flag_or(std::string_view key, bool absent) const {
  auto value = opt_flag(key);
  if (!value) return fail(value.error());
  return value->value_or(absent);
}

Result<std::uint32_t> ArgReader::u32(std::string_view key) const {
  return from<std::uint32_t>(required(key), [&](const Json& value) -> Result<std::uint32_t> {
    if (!value.is_number_integer()) return fail(wrong_type(key, value, Kind::u32));
    // Negative numbers are turned away while still signed; read as unsigned, -1 would be
    // 18446744073709551615.
    if (!value.is_number_unsigned() && value.get<std::int64_t>() < 0) {
      return fail(out_of_range(key, value, Kind::u32));
    }
    auto number = value.get<std::uint64_t>();
    if (number > std::numeric_limits<std::uint32_t>::max()) return fail(out_of_range(key, value, Kind::u32));
    return static_cast<std::uint32_t>(number);
  });
}

Result<std::uint64_t> ArgReader::u64(std::string_view key) const {
  return from<std::uint64_t>(required(key), [&](const Json& value) -> Result<std::uint64_t> {
    if (!value.is_number_integer()) return fail(wrong_type(key, value, Kind::u64));
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // Without this check the cast below would wrap a negative number into a huge valid-looking
    // one. A signed value of 0 or more is accepted, since storage alone does not make it wrong.
    if (value.get<std::int64_t>() < 0) return fail(out_of_range(key, value, Kind::u64));
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  });
}

Result<std::int64_t> ArgReader::i64(std::string_view key) const {
  return from<std::int64_t>(required(key), [&](const Json& value) { return as_i64(key, value); });
}

Result<std::optional<std::int64_t>> ArgReader::opt_i64(std::string_view key) const {
  return from_optional<std::int64_t>(optional(key), [&](const Json& value) { return as_i64(key, value); });
}

Result<std::optional<int>> ArgReader::opt_size(std::string_view key) const {
  return from_optional<int>(optional(key), [&](const Json& value) { return as_size(key, value); });
}

// Hands back a copy of the value. In the command family an explicit null is returned as a value;
// in the others it counts as missing.
Result<Json> ArgReader::value(std::string_view key) const {
  return from<Json>(required(key), [](const Json& value) -> Result<Json> { return value; });
}

Result<std::optional<Json>> ArgReader::opt_value(std::string_view key) const {
  return from_optional<Json>(optional(key), [](const Json& value) -> Result<Json> { return value; });
}

Result<std::vector<std::string>> ArgReader::texts(std::string_view key) const {
  return from<std::vector<std::string>>(required(key),
                                        [&](const Json& value) { return as_texts(key, value); });
}

Result<std::optional<std::vector<std::string>>> ArgReader::opt_texts(std::string_view key) const {
  return from_optional<std::vector<std::string>>(optional(key),
                                                 [&](const Json& value) { return as_texts(key, value); });
}

// The nested reader points into this reader's JSON and keeps its family and command name, so
// refusals read alike at both levels. They name only the inner key, not the path to it.
Result<ArgReader> ArgReader::member(std::string_view key) const {
  return from<ArgReader>(required(key), [&](const Json& value) -> Result<ArgReader> {
    if (!value.is_object()) return fail(wrong_type(key, value, Kind::object));
    return ArgReader(value, texts_, command_);
  });
}

Result<std::uint32_t> ArgReader::channel_id(std::string_view key) const {
  auto text = this->text(key);
  if (!text) return fail(text.error());
  std::string_view digits = *text;
  std::uint32_t id = 0;
  bool read = digits.starts_with(channel_prefix);
  if (read) {
    digits.remove_prefix(channel_prefix.size());
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // The digits must be used up to the end: "__CHANNEL__:7" gives 7, while "__CHANNEL__:7x", a
    // bare prefix and "__CHANNEL__:4294967296", which overflows 32 bits, are refused.
    read = !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
  }
  if (read) return id;
  if (texts_ == ArgTexts::plugin) return fail(refusal(key, "a channel"));
  return fail(invalid(key, "invalid channel value `" + *text + "`, expected a string in the `" +
                               std::string(channel_prefix) + "ID` format"));
}

Result<std::shared_ptr<ChannelSink>> ArgReader::channel(std::string_view key) const {
  auto id = channel_id(key);
  if (!id) return fail(id.error());
  // The id is checked first, so a malformed one fails even where no channels exist. A good id
  // without channels succeeds with an empty pointer, which text_channel() and value_channel() pass
  // on.
  if (call_ == nullptr || !call_->channels) return std::shared_ptr<ChannelSink>();
  return call_->channels->channel(*id);
}

Result<TextChannel> ArgReader::text_channel(std::string_view key) const {
  auto sink = channel(key);
  if (!sink) return fail(sink.error());
  return TextChannel(std::move(*sink));
}

Result<ValueChannel> ArgReader::value_channel(std::string_view key) const {
  auto sink = channel(key);
  if (!sink) return fail(sink.error());
  return ValueChannel(std::move(*sink));
}

Result<void> ArgReader::refuse_repeats(std::string_view key) const {
  if (call_ == nullptr) return {};
  for (const auto& path : call_->repeated_keys) {
    // Only repeats directly inside the named argument count: the path options, title refuses key
    // "options" with "duplicate field `title`". Repeats at the top level or deeper pass.
    if (path.size() == 2 && path[0] == key) return fail(invalid(key, "duplicate field `" + path[1] + "`"));
  }
  return {};
}

std::string ArgReader::reader_message(const Json::exception& e) {
  // nlohmann prefixes "[json.exception.type_error.302] "; the rest is the message.
  std::string_view text = e.what();
  // Cuts just past the first "] "; a text with any other opening is kept whole.
  if (auto end = text.find("] "); text.starts_with("[json.exception") && end != std::string_view::npos) {
    text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// The texts, family by family.

namespace {

// One row of wording for a kind of value, with a column for each text family.
struct Phrases {
  std::string_view command;  // after "expected ", beside what was found
  std::string_view core_plugin;
  std::string_view plugin;  // after "must be "
};

}  // namespace

std::string ArgReader::invalid(std::string_view key, std::string_view detail) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(detail);
}

// Gives the plugin family its short form, such as "argument id must be a channel"; the other two
// share the longer form that names the command.
std::string ArgReader::refusal(std::string_view key, std::string_view detail) const {
  if (texts_ == ArgTexts::plugin) return "argument " + std::string(key) + " must be " + std::string(detail);
  return invalid(key, detail);
}

std::string ArgReader::missing(std::string_view key) const {
  switch (texts_) {
    case ArgTexts::command:
      return invalid(key, "command " + command_ + " missing required key " + std::string(key));
    case ArgTexts::core_plugin:
      return invalid(key, "missing required key " + std::string(key));
    case ArgTexts::plugin:
      break;
  }
  return "missing argument " + std::string(key);
}

std::string ArgReader::wrong_type(std::string_view key, const Json& value, Kind kind) const {
  // Indexed by the numeric value of Kind, so the rows must stay in the order of that enum, and a
  // new kind needs its row at the matching place.
  static constexpr Phrases phrases[] = {
      // text, flag, u32, u64, i64, size, object, list, list_item
      {"a string", "a string", "a text"},
      {"a boolean", "a boolean", "true or false"},
      {"u32", "an unsigned 32-bit whole number", "a whole number from 0 to 4294967295"},
      {"u64", "a whole number of 0 or more", "a whole number of 0 or more"},
      {"i64", "a whole number", "a whole number"},
      {"a size between 0 and 100000", "a size between 0 and 100000", "a size between 0 and 100000"},
      {"a map", "an object", "an object"},
      {"a sequence", "a list of strings", "a list of texts"},
      {"a string", "a list of strings", "a list of texts"},
  };
  const Phrases& phrase = phrases[static_cast<int>(kind)];
  switch (texts_) {
    case ArgTexts::command:
      return invalid(key, "invalid type: " + json_kind(value) + ", expected " + std::string(phrase.command));
    case ArgTexts::core_plugin:
      return invalid(key, "expected " + std::string(phrase.core_plugin));
    case ArgTexts::plugin:
      break;
  }
  return refusal(key, phrase.plugin);
}

std::string ArgReader::out_of_range(std::string_view key, const Json& value, Kind kind) const {
  // Only the command family tells a bad range from a bad type; the others reuse the type wording.
  if (texts_ != ArgTexts::command) return wrong_type(key, value, kind);
  // Any kind other than u32 and u64 is named i64 here. For u32, 5000000000 gives "invalid value:
  // integer `5000000000`, expected u32".
  const std::string_view name = kind == Kind::u32 ? "u32" : kind == Kind::u64 ? "u64" : "i64";
  return invalid(key, "invalid value: integer `" + value.dump() + "`, expected " + std::string(name));
}

}  // namespace quilo::shell
