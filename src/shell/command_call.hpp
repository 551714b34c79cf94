#pragma once
// One named command from a page, as the application's command handler sees
// it, and the side that answers it. The shell settles every call exactly once:
// a reply dropped without an answer rejects the page's promise.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/bytes.hpp"
#include "common/json.hpp"
#include "shell/event_channel.hpp"
#include "shell/raw_request.hpp"

namespace quilo::shell {

class CommandReply {
 public:
  virtual ~CommandReply() = default;
  virtual void json(std::string json_text) = 0;  // 200, application/json
  virtual void bytes(Bytes body) = 0;            // 200, application/octet-stream
  virtual void error(std::string text) = 0;      // 400, text/plain: the rejection text
};

// The webview a call came from, for resolving "__CHANNEL__:<n>" references.
class ChannelSource {
 public:
  virtual ~ChannelSource() = default;
  virtual std::shared_ptr<ChannelSink> channel(std::uint32_t id) = 0;
};

struct CommandCall {
  std::string name;
  // JSON arguments (normally an object) or raw bytes.
  std::variant<Json, Bytes> payload;
  Headers headers;
  std::shared_ptr<CommandReply> reply;
  std::shared_ptr<ChannelSource> channels;
  std::string window_label;
  // Paths of JSON members the page gave twice in one object (the value read
  // is the last one); strict records refuse them.
  std::vector<std::vector<std::string>> repeated_keys;
};

}  // namespace quilo::shell
