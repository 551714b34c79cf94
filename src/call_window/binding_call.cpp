/*
 * Turns one message text into a command or a refusal, and builds the JSON objects that answer it.
 * Reading goes from the outside in: size, JSON, id, the kinds of the other members, the headers
 * and last the payload. The content-type header decides whether the payload becomes a Json value
 * or Bytes. Each failed check returns at once, so a BindingCall that comes back has passed all of
 * them.
 */
#include "call_window/binding_call.hpp"

#include "call_window/base64.hpp"

namespace quilo::call_window {

namespace {

constexpr const char* not_a_command = "invalid IPC request: the binding message is not a command";

// Cuts off parameters and the blanks before them: "application/json ; charset=utf-8" gives
// "application/json". The result is a view into the caller's text and must not outlive it.
std::string_view media_type(std::string_view content_type) {
  std::string_view type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  return type;
}

bool is_json_type(std::string_view content_type) {
  const auto type = media_type(content_type);
  constexpr std::string_view json = "application/json";
  if (type.size() != json.size()) return false;
  for (std::size_t at = 0; at < json.size(); ++at) {
    char c = type[at];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != json[at]) return false;
  }
  return true;
}

}  // namespace

std::variant<BindingCall, BindingRefusal> read_binding_call(std::string_view message, std::size_t limit) {
  // Measured before parsing, so an oversized message costs no parse; one of exactly `limit` bytes
  // still passes.
  if (message.size() > limit)
    return BindingRefusal{std::nullopt, "invalid IPC request: the binding message is too large"};
  // The last argument turns exceptions off: malformed text comes back as a discarded value, tested
  // below.
  const Json envelope = Json::parse(message, nullptr, false);
  if (envelope.is_discarded() || !envelope.is_object()) return BindingRefusal{std::nullopt, not_a_command};
  auto id = envelope.find("id");
  // The parser keeps whole numbers without a sign as unsigned, so -1, 1.5 and 1.0 are refused
  // along with 0.
  if (id == envelope.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() == 0)
    return BindingRefusal{std::nullopt, not_a_command};

  BindingCall call;
  call.id = id->get<std::uint64_t>();
  auto cmd = envelope.find("cmd");
  auto headers = envelope.find("headers");
  auto body = envelope.find("body");
  auto bytes = envelope.find("bytes");
  // `body` and `bytes` exclude each other, but both may be missing.
  if (cmd == envelope.end() || !cmd->is_string() || (headers != envelope.end() && !headers->is_object()) ||
      (body != envelope.end() && !body->is_string()) || (bytes != envelope.end() && !bytes->is_string()) ||
      (body != envelope.end() && bytes != envelope.end())) {
    return BindingRefusal{call.id, not_a_command};
  }
  call.name = cmd->get<std::string>();
  if (call.name.empty()) return BindingRefusal{call.id, "invalid IPC request: unknown command name"};
  std::string content_type;
  if (headers != envelope.end()) {
    for (const auto& [name, value] : headers->items()) {
      if (!value.is_string()) return BindingRefusal{call.id, not_a_command};
      // Names are stored in lower case, so "Content-Type" and "content-type" count as the same
      // header here; with both present, the last one visited decides the type.
      std::string lower = name;
      for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      if (lower == "content-type") content_type = value.get<std::string>();
      call.headers.add(std::move(lower), value.get<std::string>());
    }
  }
  if (is_json_type(content_type)) {
    const std::string text = body != envelope.end() ? body->get<std::string>() : std::string();
    // A JSON command without arguments gets an empty object, not null.
    if (text.empty()) {
      call.payload = Json::object();
    } else {
      auto parsed = parse_noting_repeats(text);
      if (!parsed) return BindingRefusal{call.id, "invalid IPC request: the body is not valid JSON"};
      call.payload = std::move(parsed->value);
      call.repeated = std::move(parsed->repeated);
    }
    return call;
  }
  if (body != envelope.end()) {
    // A text body with a non-JSON type travels as its UTF-8 bytes, as fetch sends it.
    const auto& text = body->get_ref<const std::string&>();
    call.payload = Bytes(text.begin(), text.end());
    return call;
  }
  // With neither member present this stays empty, and the command gets zero bytes.
  std::string decoded;
  if (bytes != envelope.end()) {
    auto from = from_base64(bytes->get<std::string>());
    if (!from) return BindingRefusal{call.id, "invalid IPC request: the bytes are not base64"};
    decoded = std::move(*from);
  }
  call.payload = Bytes(decoded.begin(), decoded.end());
  return call;
}

Json json_answer(std::uint64_t id, std::string json_text) {
  return Json{{"body", std::move(json_text)}, {"id", id}, {"status", 200}, {"type", "application/json"}};
}

// Raw bytes need not be valid UTF-8, which a JSON string must be, so the body goes as base64.
Json bytes_answer(std::uint64_t id, const Bytes& body) {
  return Json{{"body", to_base64(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()))},
              {"id", id},
              {"status", 200},
              {"type", "application/octet-stream"}};
}

Json error_answer(std::uint64_t id, std::string text) {
  return Json{{"body", std::move(text)}, {"id", id}, {"status", 400}, {"type", "text/plain; charset=utf-8"}};
}

}  // namespace quilo::call_window
