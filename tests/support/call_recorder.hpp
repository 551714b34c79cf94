#pragma once
// Drives the real dispatcher as the shell would and waits for the one answer.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/repeated_keys.hpp"
#include "main/dispatcher.hpp"
#include "shell/command_call.hpp"

namespace quilo::testing {

// Collects what a channel delivers, in order.
class CollectingSink : public shell::ChannelSink {
 public:
  void deliver(std::string json_text) override {
    std::lock_guard lock(mutex_);
    messages_.push_back(Json::parse(json_text));
    changed_.notify_all();
  }
  std::vector<Json> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  // Waits until `predicate(messages)` holds or the limit passes.
  template <class Predicate>
  bool wait_for(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return predicate(messages_); });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> messages_;
};

class TestChannels : public shell::ChannelSource {
 public:
  std::shared_ptr<shell::ChannelSink> channel(std::uint32_t id) override {
    std::lock_guard lock(mutex_);
    auto& sink = sinks_[id];
    if (!sink) sink = std::make_shared<CollectingSink>();
    return sink;
  }
  std::shared_ptr<CollectingSink> sink(std::uint32_t id) {
    return std::static_pointer_cast<CollectingSink>(channel(id));
  }

 private:
  std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<CollectingSink>> sinks_;
};

// The settled answer of one call.
struct Settled {
  enum class Kind { json, bytes, error } kind;
  std::string text;  // JSON text or error text
  Bytes bytes;
  Json value() const { return Json::parse(text); }
};

class RecordingReply : public shell::CommandReply {
 public:
  void json(std::string json_text) override { settle({Settled::Kind::json, std::move(json_text), {}}); }
  void bytes(Bytes body) override { settle({Settled::Kind::bytes, {}, std::move(body)}); }
  void error(std::string text) override { settle({Settled::Kind::error, std::move(text), {}}); }

  std::optional<Settled> wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return answer_.has_value(); });
    return answer_;
  }
  int times_settled() const {
    std::lock_guard lock(mutex_);
    return times_;
  }

 private:
  void settle(Settled answer) {
    std::lock_guard lock(mutex_);
    ++times_;
    answer_ = std::move(answer);
    changed_.notify_all();
  }
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Settled> answer_;
  int times_ = 0;
};

// Invokes `name` through the dispatcher and waits for its answer; nullopt when
// no row has the name.
inline std::optional<Settled> invoke(
    shell::ShellHandle& shell, std::string name, std::variant<Json, Bytes> payload = Json::object(),
    shell::Headers headers = {}, std::shared_ptr<TestChannels> channels = std::make_shared<TestChannels>()) {
  auto reply = std::make_shared<RecordingReply>();
  shell::CommandCall call{std::move(name), std::move(payload), std::move(headers), reply, channels, "main"};
  app::Dispatcher dispatcher(shell);
  if (!dispatcher.dispatch(std::move(call))) return std::nullopt;
  return reply->wait();
}

// The same with the arguments as the JSON text a page sends, read as the
// shell reads it (members given twice are noted).
inline std::optional<Settled> invoke_text(shell::ShellHandle& shell, std::string name,
                                          std::string_view text) {
  auto parsed = parse_noting_repeats(text);
  if (!parsed) return Settled{Settled::Kind::error, "not JSON", {}};
  auto reply = std::make_shared<RecordingReply>();
  shell::CommandCall call{
      std::move(name), std::move(parsed->value),   {}, reply, std::make_shared<TestChannels>(),
      "main",          std::move(parsed->repeated)};
  app::Dispatcher dispatcher(shell);
  if (!dispatcher.dispatch(std::move(call))) return std::nullopt;
  return reply->wait();
}

}  // namespace quilo::testing
