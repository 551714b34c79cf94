#pragma once
// A CommandReply that keeps the one answer a plug-in gives and lets the test
// wait for it (plug-ins may answer later from a worker).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "common/bytes.hpp"
#include "shell/command_call.hpp"

namespace quilo::testing {

struct PluginAnswer {
  enum class Kind { json, bytes, error } kind;
  std::string text;  // the JSON text or the error text
  Bytes bytes;
  int answers = 1;
};

class ReplyRecorder : public shell::CommandReply {
 public:
  void json(std::string json_text) override { settle({PluginAnswer::Kind::json, std::move(json_text), {}}); }
  void bytes(Bytes body) override { settle({PluginAnswer::Kind::bytes, {}, std::move(body)}); }
  void error(std::string text) override { settle({PluginAnswer::Kind::error, std::move(text), {}}); }

  std::optional<PluginAnswer> wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    settled_.wait_for(lock, limit, [&] { return answer_.has_value(); });
    return answer_;
  }

 private:
  void settle(PluginAnswer answer) {
    std::lock_guard lock(mutex_);
    if (answer_) {
      ++answer_->answers;
    } else {
      answer_ = std::move(answer);
    }
    settled_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable settled_;
  std::optional<PluginAnswer> answer_;
};

}  // namespace quilo::testing
