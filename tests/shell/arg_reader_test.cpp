// The argument reader: each kind of argument read from a page's JSON, in each
// of the three families of texts the callers answer with.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "common/repeated_keys.hpp"
#include "shell/arg_reader.hpp"

namespace quilo::shell {
namespace {

// A small record type for the `record` and `opt_record` reads.
struct Clip {
  double x, y;
};
// `at` throws when a member is missing, so both are required. The JSON library finds this function
// by its argument types, which is why it sits in the same namespace as Clip.
void from_json(const Json& j, Clip& c) {
  j.at("x").get_to(c.x);
  j.at("y").get_to(c.y);
}
// Needed by `shown`, which turns a record that was read back into JSON for comparison with the
// table.
void to_json(Json& j, const Clip& c) { j = Json{{"x", c.x}, {"y", c.y}}; }

// Two overloads bring the different result types to one. A plain value takes this one; an optional
// takes the one below, which is the more specialised match and turns an empty optional into null.
// The round brackets matter when T is Json itself: braces could wrap the value in a list of one
// element.
template <class T>
Json shown(const T& value) {
  return Json(value);
}
template <class T>
Json shown(const std::optional<T>& value) {
  return value ? Json(*value) : Json();
}

// A read's value as JSON (absent optionals as null), or its error text.
template <class T>
Result<Json> outcome(Result<T> read) {
  // An error is passed on unchanged, so the table compares the exact text the reader produced.
  if (!read) return fail(read.error());
  return shown(*read);
}

using Read = std::function<Result<Json>(const ArgReader&)>;

// Each of these reads the key "k" with one method of ArgReader and returns the same type, so that
// a table row can name the read it wants. The payloads therefore use "k" as well, and the expected
// texts mention it.
const Read read_text = [](const ArgReader& a) { return outcome(a.text("k")); };
const Read read_opt_text = [](const ArgReader& a) { return outcome(a.opt_text("k")); };
const Read read_flag = [](const ArgReader& a) { return outcome(a.flag("k")); };
// The fallback is true, so a row without the flag can tell the fallback from a default-built
// false.
const Read read_flag_or_true = [](const ArgReader& a) { return outcome(a.flag_or("k", true)); };
const Read read_u32 = [](const ArgReader& a) { return outcome(a.u32("k")); };
const Read read_u64 = [](const ArgReader& a) { return outcome(a.u64("k")); };
const Read read_i64 = [](const ArgReader& a) { return outcome(a.i64("k")); };
const Read read_opt_i64 = [](const ArgReader& a) { return outcome(a.opt_i64("k")); };
const Read read_opt_size = [](const ArgReader& a) { return outcome(a.opt_size("k")); };
const Read read_value = [](const ArgReader& a) { return outcome(a.value("k")); };
const Read read_opt_value = [](const ArgReader& a) { return outcome(a.opt_value("k")); };
const Read read_texts = [](const ArgReader& a) { return outcome(a.texts("k")); };
const Read read_opt_texts = [](const ArgReader& a) { return outcome(a.opt_texts("k")); };
const Read read_record = [](const ArgReader& a) { return outcome(a.record<Clip>("k")); };
const Read read_opt_record = [](const ArgReader& a) { return outcome(a.opt_record<Clip>("k")); };
const Read read_channel = [](const ArgReader& a) { return outcome(a.channel_id("k")); };
// Reads an object inside the payload and then a size inside that object. Both levels use the key
// "k": {"k":{"k":3}} gives 3. If the outer value is not an object, its error is returned and the
// inner read does not take place.
const Read read_member_size = [](const ArgReader& a) -> Result<Json> {
  auto inner = a.member("k");
  if (!inner) return fail(inner.error());
  return outcome(inner->opt_size("k"));
};

// One row: a payload, the read to apply, the family of texts, and either a value or an error. An
// empty `error` means the read must succeed.
struct Case {
  const char* what;
  ArgTexts texts;
  const char* payload;  // as the page sent it
  // A reference to one of the constants above, which live for the whole program, so rows do not
  // copy the function object.
  const Read& read;
  Json value;         // when `error` is empty
  std::string error;  // without the "invalid args `k` for command `probe`: " of two families
};

// Takes a row from the page's text to the result of the read, building the call by hand in place
// of the dispatcher.
Result<Json> run(const Case& c) {
  // The payload is kept as text and parsed here because a JSON object holds one value per key. In
  // {"x":1,"y":2,"x":3} the second "x" would leave no trace in the parsed value, so the parser has
  // to note it on the way.
  auto parsed = parse_noting_repeats(c.payload);
  EXPECT_TRUE(parsed) << c.payload;
  // The noted repeats travel in the call beside the value; the record reads need them to report
  // "duplicate field `x`".
  CommandCall call{"probe", parsed->value, {}, nullptr, nullptr, "main", parsed->repeated};
  return c.read(ArgReader(call, c.texts));
}

// Rebuilds the complete text from the short one in the table. With "expected a string", the core
// family gives "invalid args `k` for command `probe`: expected a string". The plugin family has no
// such prefix, and its texts name the argument themselves, so they are compared as they stand.
std::string full_text(const Case& c) {
  if (c.texts == ArgTexts::plugin || c.error.starts_with("expected a JSON")) return c.error;
  return "invalid args `k` for command `probe`: " + c.error;
}

constexpr auto in_command = ArgTexts::command;
constexpr auto in_core = ArgTexts::core_plugin;
constexpr auto in_plugin = ArgTexts::plugin;

// The same fault is worded differently by family, and sometimes sorted differently. A null for a
// required text is a wrong type in the command family but a missing key in the other two. For
// optional reads null and absent mean the same, and `value` accepts null as a real value while
// still requiring the key.
TEST(ArgReader, EachKindInEachFamily) {
  // The number rows sit on the edges of their types. 4294967295 is 2^32 - 1 and fits u32, and one
  // more is refused; 18446744073709551615 is 2^64 - 1, and 9223372036854775808 is 2^63, one past
  // the largest i64. A size may have a fraction, which is dropped, so 640.7 gives 640, but 100001
  // and -1 are outside its range. A channel needs a number and nothing after it: "__CHANNEL__:7"
  // gives 7, while "7x" and an empty ID are refused. A repeated key counts against a record only
  // when it lies inside that record.
  const Case cases[] = {
      // texts
      {"text", in_command, R"({"k":"a"})", read_text, "a", ""},
      {"text missing", in_command, R"({})", read_text, {}, "command probe missing required key k"},
      {"text missing", in_core, R"({})", read_text, {}, "missing required key k"},
      {"text missing", in_plugin, R"({})", read_text, {}, "missing argument k"},
      {"text null", in_command, R"({"k":null})", read_text, {}, "invalid type: null, expected a string"},
      {"text null", in_core, R"({"k":null})", read_text, {}, "missing required key k"},
      {"text null", in_plugin, R"({"k":null})", read_text, {}, "missing argument k"},
      {"text a number",
       in_command,
       R"({"k":5})",
       read_text,
       {},
       "invalid type: integer `5`, expected a string"},
      {"text a number", in_core, R"({"k":5})", read_text, {}, "expected a string"},
      {"text a number", in_plugin, R"({"k":5})", read_text, {}, "argument k must be a text"},
      {"optional text absent", in_command, R"({})", read_opt_text, nullptr, ""},
      {"optional text null", in_command, R"({"k":null})", read_opt_text, nullptr, ""},
      {"optional text wrong", in_plugin, R"({"k":true})", read_opt_text, {}, "argument k must be a text"},
      // flags
      {"flag", in_core, R"({"k":true})", read_flag, true, ""},
      {"flag missing", in_command, R"({})", read_flag, {}, "command probe missing required key k"},
      {"flag wrong",
       in_command,
       R"({"k":"yes"})",
       read_flag,
       {},
       "invalid type: string \"yes\", expected a boolean"},
      {"flag wrong", in_core, R"({"k":1})", read_flag, {}, "expected a boolean"},
      {"flag wrong", in_plugin, R"({"k":1})", read_flag_or_true, {}, "argument k must be true or false"},
      {"flag absent takes the fallback", in_plugin, R"({"k":null})", read_flag_or_true, true, ""},
      // whole numbers
      {"u32 largest", in_command, R"({"k":4294967295})", read_u32, 4294967295u, ""},
      {"u32 too large",
       in_command,
       R"({"k":4294967296})",
       read_u32,
       {},
       "invalid value: integer `4294967296`, expected u32"},
      {"u32 too large",
       in_core,
       R"({"k":4294967296})",
       read_u32,
       {},
       "expected an unsigned 32-bit whole number"},
      {"u32 negative", in_command, R"({"k":-1})", read_u32, {}, "invalid value: integer `-1`, expected u32"},
      {"u32 negative", in_core, R"({"k":-1})", read_u32, {}, "expected an unsigned 32-bit whole number"},
      {"u32 fraction",
       in_command,
       R"({"k":1.5})",
       read_u32,
       {},
       "invalid type: floating point `1.5`, expected u32"},
      {"u64 largest", in_plugin, R"({"k":18446744073709551615})", read_u64, 18446744073709551615u, ""},
      {"u64 negative",
       in_plugin,
       R"({"k":-1})",
       read_u64,
       {},
       "argument k must be a whole number of 0 or more"},
      {"u64 fraction",
       in_plugin,
       R"({"k":0.5})",
       read_u64,
       {},
       "argument k must be a whole number of 0 or more"},
      {"i64 negative", in_plugin, R"({"k":-9223372036854775808})", read_i64, INT64_MIN, ""},
      {"i64 too large",
       in_plugin,
       R"({"k":9223372036854775808})",
       read_i64,
       {},
       "argument k must be a whole number"},
      {"i64 too large",
       in_command,
       R"({"k":9223372036854775808})",
       read_opt_i64,
       {},
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"i64 a text",
       in_command,
       R"({"k":"3"})",
       read_opt_i64,
       {},
       "invalid type: string \"3\", expected i64"},
      {"i64 absent", in_command, R"({})", read_opt_i64, nullptr, ""},
      {"size", in_core, R"({"k":640.7})", read_opt_size, 640, ""},
      {"size too large",
       in_core,
       R"({"k":100001})",
       read_opt_size,
       {},
       "expected a size between 0 and 100000"},
      {"size negative", in_core, R"({"k":-1})", read_opt_size, {}, "expected a size between 0 and 100000"},
      // values
      {"value null is a value", in_command, R"({"k":null})", read_value, nullptr, ""},
      {"value missing", in_command, R"({})", read_value, {}, "command probe missing required key k"},
      {"value", in_core, R"({"k":[1,{"a":2}]})", read_opt_value, Json::parse(R"([1,{"a":2}])"), ""},
      {"value absent", in_core, R"({"k":null})", read_opt_value, nullptr, ""},
      // lists of texts
      {"texts", in_core, R"({"k":["a","b"]})", read_texts, Json{"a", "b"}, ""},
      {"texts not a list",
       in_command,
       R"({"k":"a"})",
       read_opt_texts,
       {},
       "invalid type: string \"a\", expected a sequence"},
      {"texts not a list", in_core, R"({"k":"a"})", read_texts, {}, "expected a list of strings"},
      {"texts item",
       in_command,
       R"({"k":["a",1]})",
       read_opt_texts,
       {},
       "invalid type: integer `1`, expected a string"},
      {"texts item", in_core, R"({"k":["a",1]})", read_texts, {}, "expected a list of strings"},
      {"texts item", in_plugin, R"({"k":["a",1]})", read_texts, {}, "argument k must be a list of texts"},
      {"texts missing", in_core, R"({})", read_texts, {}, "missing required key k"},
      // records, read strictly
      {"record", in_command, R"({"k":{"x":1,"y":2}})", read_record, Json{{"x", 1}, {"y", 2}}, ""},
      {"record with a member given twice",
       in_command,
       R"({"k":{"x":1,"y":2,"x":3}})",
       read_record,
       {},
       "duplicate field `x`"},
      {"optional record with a member given twice",
       in_command,
       R"({"k":{"x":1,"y":2,"y":3}})",
       read_opt_record,
       {},
       "duplicate field `y`"},
      {"a repeat elsewhere is not the record's", in_command, R"({"k":{"x":1,"y":2},"o":{"a":1,"a":2}})",
       read_record, Json{{"x", 1}, {"y", 2}}, ""},
      {"record absent", in_command, R"({"k":null})", read_opt_record, nullptr, ""},
      // nested objects
      {"member", in_core, R"({"k":{"k":3}})", read_member_size, 3, ""},
      {"member not an object", in_core, R"({"k":[]})", read_member_size, {}, "expected an object"},
      {"member's own member",
       in_core,
       R"({"k":{"k":"big"}})",
       read_member_size,
       {},
       "expected a size between 0 and 100000"},
      // channel references
      {"channel", in_command, R"({"k":"__CHANNEL__:7"})", read_channel, 7, ""},
      {"channel malformed",
       in_command,
       R"({"k":"__CHANNEL__:7x"})",
       read_channel,
       {},
       "invalid channel value `__CHANNEL__:7x`, expected a string in the `__CHANNEL__:ID` format"},
      {"channel malformed",
       in_plugin,
       R"({"k":"__CHANNEL__:"})",
       read_channel,
       {},
       "argument k must be a channel"},
      {"channel not a text", in_plugin, R"({"k":7})", read_channel, {}, "argument k must be a text"},
      // payloads other than an object
      {"an array payload", in_command, R"([1])", read_text, {}, "command probe missing required key k"},
      {"an array payload", in_plugin, R"([1])", read_opt_text, nullptr, ""},
  };
  for (const auto& c : cases) {
    // Several rows share a name and differ only in family, so a failure message needs both. The
    // family appears as the number of its enum value.
    SCOPED_TRACE(std::string(c.what) + " in family " + std::to_string(static_cast<int>(c.texts)));
    auto got = run(c);
    // The two branches follow the row's kind. The ASSERT in each ends the test before the next
    // line reads a value or an error that is not there.
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, c.value);
    } else {
      ASSERT_FALSE(got) << got->dump();
      EXPECT_EQ(got.error(), full_text(c));
    }
  }
}

// The bodies that end a call at the first fault (`need`) throw the text.
TEST(ArgReader, NeedThrowsTheReadersText) {
  // The payload is built directly instead of parsed, so the list of repeats is empty.
  CommandCall call{"probe", Json{{"k", 5}}, {}, nullptr, nullptr, "main", {}};
  const ArgReader args(call, ArgTexts::core_plugin);
  // An absent optional is not a fault: `need` hands back the empty optional and does not throw.
  EXPECT_EQ(need(args.opt_text("absent")), std::nullopt);
  try {
    need(args.text("k"));
    // Reached only if `need` returned. Without it the test would pass when nothing is thrown.
    ADD_FAILURE() << "no ArgError";
  } catch (const ArgError& error) {
    // The exception carries the whole text, prefix included, so a body can answer with it as it
    // is.
    EXPECT_EQ(error.text, "invalid args `k` for command `probe`: expected a string");
  }
}

TEST(ArgReader, BytesPayloads) {
  // Bytes have no keys to look up. In the command family even an optional read fails on them, with
  // a text about the payload, instead of counting the key as absent. In the core family a required
  // text is simply reported as missing.
  CommandCall call{"probe", Bytes{1, 2}, {}, nullptr, nullptr, "main", {}};
  EXPECT_EQ(ArgReader(call, ArgTexts::command).opt_text("k").error(),
            "invalid args `k` for command `probe`: command probe expected a value for key k but the IPC "
            "call used a bytes payload");
  EXPECT_EQ(ArgReader(call, ArgTexts::core_plugin).text("k").error(),
            "invalid args `k` for command `probe`: missing required key k");
  // `object_of` judges the payload as a whole, so its text names neither an argument nor a
  // command.
  EXPECT_EQ(ArgReader::object_of(call).error(), "expected a JSON argument object, got bytes");
  // An array is JSON but not an object, so it is refused as well, without the "got bytes" ending.
  CommandCall list{"probe", Json::array(), {}, nullptr, nullptr, "main", {}};
  EXPECT_EQ(ArgReader::object_of(list).error(), "expected a JSON argument object");
}

}  // namespace
}  // namespace quilo::shell
