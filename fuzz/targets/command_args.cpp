// The argument reader as the command rows use it (Args over the shell's
// reader) on any payload: JSON or raw bytes with "x-..." headers. Every read
// either answers the value the payload holds or fails with the text naming
// the key and the command.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "common/json.hpp"
#include "main/args.hpp"
#include "split.hpp"
#include "support/test_shell.hpp"

namespace {

using quilo::Json;
using quilo::fuzz::check;

// Cuts the input into a plan and a payload, builds one command call from the payload, and runs the
// plan's reads on it through Args. Each pair of plan bytes picks a reader and a key, and read_one
// compares the answer with the payload looked up directly. An ArgError is an accepted outcome when
// its text names key and command, and it ends the plan.
constexpr std::string_view keys[] = {"id", "path", "text", "flag", "items", "onEvent", "value"};

void read_one(quilo::app::Args& args, const quilo::shell::CommandCall& call, char how, std::string_view key) {
  // Null for a raw payload, which leaves member null as well, so a reader that still answers with
  // a required value breaks its property.
  const Json* payload = std::get_if<Json>(&call.payload);
  const Json* member =
      payload != nullptr && payload->is_object() && payload->contains(key) ? &(*payload)[key] : nullptr;
  // The byte 'A' is 65, and 65 % 8 is 1, which picks opt_text.
  switch (how % 8) {
    case 0: {
      auto text = args.text(key);
      check(member != nullptr && member->is_string() && *member == text, "text answers the member's string");
      break;
    }
    case 1:
      if (auto text = args.opt_text(key))
        check(member != nullptr && *member == *text, "opt_text answers the member");
      else
        check(member == nullptr || member->is_null(), "opt_text is empty only without the member");
      break;
    case 2: {
      bool flag = args.flag(key);
      check(member != nullptr && member->is_boolean() && member->get<bool>() == flag,
            "flag answers the boolean");
      break;
    }
    case 3: {
      auto number = args.u32(key);
      // Compared in 64 bits, so a payload of 4294967296 answered as 0 would be caught.
      check(member != nullptr && member->is_number_integer() && member->get<std::int64_t>() == number,
            "u32 answers the very number");
      break;
    }
    case 4:
      if (auto number = args.opt_i64(key)) {
        check(member != nullptr && member->is_number_integer(), "opt_i64 answers a whole number");
        check(member->is_number_unsigned()
                  ? member->get<std::uint64_t>() == static_cast<std::uint64_t>(*number)
                  : member->get<std::int64_t>() == *number,
              "opt_i64 answers the very number");
      }
      break;
    case 5:
      if (auto texts = args.opt_texts(key))
        check(member != nullptr && *member == Json(*texts), "opt_texts answers the list");
      break;
    case 6:
      (void)args.text_channel(key);
      check(
          member != nullptr && member->is_string() && member->get<std::string>().starts_with("__CHANNEL__:"),
          "a channel is named by its prefix");
      break;
    case 7: {
      auto raw = args.raw();
      for (const auto& [name, value] : raw.headers.all()) {
        const auto text = raw.header_text(name);
        // Unsigned, so that bytes from 0x80 up compare as large values and not as negative ones.
        for (unsigned char c : text)
          check(c == '\t' || (c >= 0x20 && c < 0x7f), "header text is visible ASCII");
      }
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and reused for the later ones.
  static quilo::testing::TestShell shell;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const auto plan = quilo::fuzz::next_piece(rest);
  quilo::shell::CommandCall call;
  call.name = "fuzz_command";
  if (plan.starts_with("R")) {
    // Raw bytes: "name: value" header pieces, then the body.
    for (int i = 0; i < 4 && !rest.empty(); ++i) {
      const auto header = quilo::fuzz::next_piece(rest);
      const auto colon = header.find(':');
      if (colon == std::string_view::npos) continue;
      call.headers.add(std::string(header.substr(0, colon)), std::string(header.substr(colon + 1)));
    }
    call.payload = quilo::Bytes(rest.begin(), rest.end());
  } else {
    // With exceptions turned off, a syntax error comes back as a discarded value, and such input
    // ends here.
    auto payload = Json::parse(rest, nullptr, false);
    if (payload.is_discarded()) return 0;
    call.payload = std::move(payload);
  }
  quilo::app::Args args(call, shell);
  // Steps through whole pairs: a plan of 5 bytes gives two reads and its last byte is ignored.
  for (std::size_t i = 0; i + 1 < plan.size(); i += 2) {
    // The cast keeps the index from going negative for bytes above 127. For 'A', 65 % 7 is 2,
    // which is "text".
    const std::string_view key = keys[static_cast<unsigned char>(plan[i + 1]) % std::size(keys)];
    try {
      read_one(args, call, plan[i], key);
    } catch (const quilo::app::ArgError& error) {
      check(error.text.starts_with("invalid args `" + std::string(key) + "` for command `fuzz_command`: "),
            "a failed read names the key and the command");
      break;  // the first failure ends the call
    }
  }
  return 0;
}
