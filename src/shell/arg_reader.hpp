#pragma once
// The one reader of a command call's JSON arguments, for the application's
// command rows, the core plug-ins and the plug-ins alike.
//
// Every read returns `Result<T>`: the value, or the text the page sees. The
// texts come in three families, chosen once when the reader is made:
//
//   ArgTexts::command      "invalid args `<key>` for command `<name>`: <detail>", the
//                          detail naming what was found ("invalid type: integer `5`,
//                          expected a string", "command <name> missing required key <key>").
//   ArgTexts::core_plugin  "invalid args `<key>` for command `<name>`: expected a string",
//                          "...: missing required key <key>".
//   ArgTexts::plugin       "missing argument <key>", "argument <key> must be a text".
//
// A member given as null is absent to the `opt_` reads in every family; a
// required read takes it as absent too, except in the command family, where
// it is a null value ("invalid type: null, expected a boolean"). A call whose
// payload is bytes, or JSON other than an object, has no members; in the
// command family reading from a bytes payload says so instead.
//
// Bodies that read argument after argument and end the call at the first
// fault wrap each read in `need(...)`, which throws `ArgError` with the
// text; whoever runs such a body catches `ArgError` and answers its text (the
// application's dispatcher, the core plug-ins' wrapper). It never crosses a
// module boundary.
//
//   const std::string event = need(args.text("event"));
//   const auto context = need(args.opt_i64("context"));
//
// Read each argument in its own statement: the order of reading decides which
// error a call with several faults gets, and C++ leaves the order of function
// arguments open.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "shell/command_call.hpp"
#include "shell/event_channel.hpp"

namespace quilo::shell {

enum class ArgTexts { command, core_plugin, plugin };

// The text of the first argument that could not be read; see `need`.
struct ArgError {
  std::string text;
};

template <class T>
T need(Result<T> read) {
  if (!read) throw ArgError{std::move(read.error())};
  return std::move(*read);
}

class ArgReader {
 public:
  // Reads the call's arguments; `call` must outlive the reader.
  ArgReader(const CommandCall& call, ArgTexts texts);
  // Reads `object` (a plug-in's copy of its arguments, a nested record), naming
  // `command` in the texts that name one; `object` must outlive the reader.
  ArgReader(const Json& object, ArgTexts texts, std::string command = {});
  ArgReader(Json&& object, ArgTexts texts, std::string command = {}) = delete;

  // The call's arguments as one JSON object, for plug-ins that take them to
  // another thread: "expected a JSON argument object[, got bytes]" otherwise.
  static Result<const Json*> object_of(const CommandCall& call);

  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> opt_text(std::string_view key) const;
  Result<bool> flag(std::string_view key) const;
  Result<std::optional<bool>> opt_flag(std::string_view key) const;
  Result<bool> flag_or(std::string_view key, bool absent) const;
  Result<std::uint32_t> u32(std::string_view key) const;
  Result<std::uint64_t> u64(std::string_view key) const;
  Result<std::int64_t> i64(std::string_view key) const;
  Result<std::optional<std::int64_t>> opt_i64(std::string_view key) const;
  // A window size in pixels, 0 to 100000; fractions are dropped.
  Result<std::optional<int>> opt_size(std::string_view key) const;
  Result<Json> value(std::string_view key) const;
  Result<std::optional<Json>> opt_value(std::string_view key) const;
  Result<std::vector<std::string>> texts(std::string_view key) const;
  Result<std::optional<std::vector<std::string>>> opt_texts(std::string_view key) const;
  // A member object read with a reader of the same family.
  Result<ArgReader> member(std::string_view key) const;
  // The number of a "__CHANNEL__:<n>" reference.
  Result<std::uint32_t> channel_id(std::string_view key) const;
  // The call's channel that `key` names; null when the call has no channels.
  Result<TextChannel> text_channel(std::string_view key) const;
  Result<ValueChannel> value_channel(std::string_view key) const;

  // A record read with its `from_json`, strictly: a member the page gave twice
  // fails with "duplicate field `<name>`", a missing or wrongly typed member
  // with the JSON reader's message.
  template <class T>
  Result<T> record(std::string_view key) const {
    auto member = required(key);
    if (!member) return fail(member.error());
    return convert<T>(key, **member);
  }
  template <class T>
  Result<std::optional<T>> opt_record(std::string_view key) const {
    auto member = optional(key);
    if (!member) return fail(member.error());
    if (*member == nullptr) return std::optional<T>();
    auto value = convert<T>(key, **member);
    if (!value) return fail(value.error());
    return std::optional<T>(std::move(*value));
  }

  // Present and not null.
  bool has(std::string_view key) const;
  // The text for `key` refused for `detail` ("expected a relative path"), in
  // this reader's family; in the plug-in family "argument <key> must be <detail>".
  std::string refusal(std::string_view key, std::string_view detail) const;

 private:
  enum class Kind { text, flag, u32, u64, i64, size, object, list, list_item };

  // The member, or null when it is absent; in the command family a null member
  // is returned as it is, in the others it is absent.
  Result<const Json*> lookup(std::string_view key) const;
  Result<const Json*> required(std::string_view key) const;
  Result<const Json*> optional(std::string_view key) const;
  Result<std::shared_ptr<ChannelSink>> channel(std::string_view key) const;

  Result<std::string> as_text(std::string_view key, const Json& value) const;
  Result<bool> as_flag(std::string_view key, const Json& value) const;
  Result<std::int64_t> as_i64(std::string_view key, const Json& value) const;
  Result<int> as_size(std::string_view key, const Json& value) const;
  Result<std::vector<std::string>> as_texts(std::string_view key, const Json& value) const;

  std::string missing(std::string_view key) const;
  std::string wrong_type(std::string_view key, const Json& value, Kind kind) const;
  std::string out_of_range(std::string_view key, const Json& value, Kind kind) const;
  std::string invalid(std::string_view key, std::string_view detail) const;
  Result<void> refuse_repeats(std::string_view key) const;
  static std::string reader_message(const Json::exception& e);

  template <class T>
  Result<T> convert(std::string_view key, const Json& member) const {
    if (auto repeats = refuse_repeats(key); !repeats) return fail(repeats.error());
    try {
      return member.get<T>();
    } catch (const Json::exception& e) {
      return fail(invalid(key, reader_message(e)));
    }
  }

  const Json* object_ = nullptr;  // null: no members
  bool bytes_ = false;            // the call's payload was bytes
  const CommandCall* call_ = nullptr;
  std::string command_;
  ArgTexts texts_;
};

}  // namespace quilo::shell
