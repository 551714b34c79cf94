#pragma once
// A per-call streaming channel that the front end created and passed as
// "__CHANNEL__:<n>". Messages arrive in the order they were sent; sending never
// blocks the sender (it only queues) and a send to a page that went away is
// dropped silently, as the front end can no longer receive it.
#include <memory>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace quilo::shell {

// Where a channel's messages go: the webview's queue in the app, a collector in tests.
class ChannelSink {
 public:
  virtual ~ChannelSink() = default;
  // `json_text` is one serialised JSON value, handed to the page's callback.
  virtual void deliver(std::string json_text) = 0;
};

// Text form: each message is a string (itself usually one JSON text).
class TextChannel {
 public:
  TextChannel() = default;
  explicit TextChannel(std::shared_ptr<ChannelSink> sink) : sink_(std::move(sink)) {}
  void send(std::string_view text) const {
    if (sink_) sink_->deliver(Json(std::string(text)).dump());
  }
  explicit operator bool() const { return sink_ != nullptr; }

 private:
  std::shared_ptr<ChannelSink> sink_;
};

// Value form: each message is a JSON value.
class ValueChannel {
 public:
  ValueChannel() = default;
  explicit ValueChannel(std::shared_ptr<ChannelSink> sink) : sink_(std::move(sink)) {}
  void send(const Json& value) const {
    if (sink_) sink_->deliver(value.dump());
  }
  void send(const OrderedJson& value) const {
    if (sink_) sink_->deliver(value.dump());
  }
  explicit operator bool() const { return sink_ != nullptr; }

 private:
  std::shared_ptr<ChannelSink> sink_;
};

}  // namespace quilo::shell
