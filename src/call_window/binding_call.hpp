#pragma once
// One command the call page sends through its binding, and the answer that
// goes back. The page's bridge sends one JSON text:
//   {"id": n, "cmd": "<command>", "headers": {"<name>": "<value>", ...},
//    "body": "<JSON text>"}            JSON arguments (Content-Type application/json)
//    or "bytes": "<base64>"            raw bytes (any other Content-Type)
// which becomes the same pieces a webview's `ipc://` request gives the
// dispatcher. The answer is {"id", "status", "type", "body"}: status 200 with
// a JSON text, or with base64 bytes and type application/octet-stream; 400
// with the error text.
//
// Errors of read_binding_call:
//   "invalid IPC request: the binding message is not a command"   not JSON, no positive integer id,
//                                                                 or members of the wrong kind
//   "invalid IPC request: the binding message is too large"       longer than the limit
//   "invalid IPC request: unknown command name"                   empty "cmd"
//   "invalid IPC request: the body is not valid JSON"             as the ipc:// request's
//   "invalid IPC request: the bytes are not base64"
// The id, when it could be read, comes with the error so the page's call is
// rejected with it; a message without one is only logged.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/bytes.hpp"
#include "common/json.hpp"
#include "common/repeated_keys.hpp"
#include "shell/raw_request.hpp"

namespace quilo::call_window {

// A recorder chunk of a few seconds of video fits many times over.
inline constexpr std::size_t binding_message_limit = 48u << 20;

struct BindingCall {
  std::uint64_t id = 0;
  std::string name;
  shell::Headers headers;
  std::variant<Json, Bytes> payload;
  std::vector<JsonPath> repeated;
};

struct BindingRefusal {
  std::optional<std::uint64_t> id;
  std::string text;
};

std::variant<BindingCall, BindingRefusal> read_binding_call(std::string_view message,
                                                            std::size_t limit = binding_message_limit);

Json json_answer(std::uint64_t id, std::string json_text);
Json bytes_answer(std::uint64_t id, const Bytes& body);
Json error_answer(std::uint64_t id, std::string text);

}  // namespace quilo::call_window
