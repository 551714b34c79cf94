#pragma once
// Reading one command's arguments by key, in the order the command table
// gives them. The first argument that cannot be read ends the call with the
// shell's text naming the key and the command; the command does not run.
//
// Read each argument in its own statement: the order of reading decides which
// error a call with several faults gets, and C++ leaves the order of function
// arguments open.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "shell/command_call.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::app {

// Thrown by Args and caught by the dispatcher only; never leaves this module.
struct ArgError {
  std::string text;
};

class Args {
 public:
  Args(shell::CommandCall& call, shell::ShellHandle& shell) : call_(call), shell_(shell) {}

  std::string text(std::string_view key);
  std::optional<std::string> opt_text(std::string_view key);
  bool flag(std::string_view key);
  std::uint32_t u32(std::string_view key);
  std::optional<std::int64_t> opt_i64(std::string_view key);
  Json value(std::string_view key);
  std::optional<Json> opt_value(std::string_view key);
  std::optional<std::vector<std::string>> opt_texts(std::string_view key);

  // A record read with its `from_json`; a missing or wrongly typed member
  // fails with the JSON reader's message.
  template <class T>
  T record(std::string_view key) {
    const Json& member = required(key);
    refuse_repeats(key);
    try {
      return member.get<T>();
    } catch (const Json::exception& e) {
      throw ArgError{invalid(key, reader_message(e))};
    }
  }
  template <class T>
  std::optional<T> opt_record(std::string_view key) {
    const Json* member = optional(key);
    if (member == nullptr) return std::nullopt;
    refuse_repeats(key);
    try {
      return member->get<T>();
    } catch (const Json::exception& e) {
      throw ArgError{invalid(key, reader_message(e))};
    }
  }

  shell::TextChannel text_channel(std::string_view key);
  shell::ValueChannel value_channel(std::string_view key);

  // The whole payload with the request headers; `body` is empty when the page
  // sent JSON instead of bytes. The body is moved out, not copied.
  shell::RawRequest raw();

  shell::ShellHandle& shell() { return shell_; }
  template <class T>
  std::shared_ptr<T> state() {
    return shell_.state<T>();
  }

  const std::string& command() const { return call_.name; }

 private:
  const Json& required(std::string_view key);
  const Json* optional(std::string_view key);
  // Records read strictly: a member given twice fails with "duplicate field".
  void refuse_repeats(std::string_view key) const;
  std::string invalid(std::string_view key, std::string_view detail) const;
  static std::string reader_message(const Json::exception& e);
  std::shared_ptr<shell::ChannelSink> channel(std::string_view key);

  shell::CommandCall& call_;
  shell::ShellHandle& shell_;
};

}  // namespace quilo::app
