#pragma once
// What a command row's body reads its arguments through: the shell's reader
// (shell/arg_reader.hpp, which documents the kinds and their texts) in the
// command family, plus the shell and the raw payload.
//
// The first argument that cannot be read ends the call: the read throws
// `ArgError` with the shell's text naming the key and the command, the
// dispatcher answers it and the command does not run. Read each argument in
// its own statement, so the order of reading decides which fault is named.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/json.hpp"
#include "shell/arg_reader.hpp"
#include "shell/command_call.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::app {

using shell::ArgError;

class Args {
 public:
  Args(shell::CommandCall& call, shell::ShellHandle& shell)
      : call_(call), shell_(shell), reader_(call, shell::ArgTexts::command) {}

  std::string text(std::string_view key) { return shell::need(reader_.text(key)); }
  std::optional<std::string> opt_text(std::string_view key) { return shell::need(reader_.opt_text(key)); }
  bool flag(std::string_view key) { return shell::need(reader_.flag(key)); }
  std::uint32_t u32(std::string_view key) { return shell::need(reader_.u32(key)); }
  std::optional<std::int64_t> opt_i64(std::string_view key) { return shell::need(reader_.opt_i64(key)); }
  Json value(std::string_view key) { return shell::need(reader_.value(key)); }
  std::optional<Json> opt_value(std::string_view key) { return shell::need(reader_.opt_value(key)); }
  std::optional<std::vector<std::string>> opt_texts(std::string_view key) {
    return shell::need(reader_.opt_texts(key));
  }
  template <class T>
  T record(std::string_view key) {
    return shell::need(reader_.record<T>(key));
  }
  template <class T>
  std::optional<T> opt_record(std::string_view key) {
    return shell::need(reader_.opt_record<T>(key));
  }
  shell::TextChannel text_channel(std::string_view key) { return shell::need(reader_.text_channel(key)); }
  shell::ValueChannel value_channel(std::string_view key) { return shell::need(reader_.value_channel(key)); }

  // The whole payload with the request headers; `body` is empty when the page
  // sent JSON instead of bytes. The body is moved out, not copied.
  shell::RawRequest raw() {
    shell::RawRequest request;
    if (auto* bytes = std::get_if<Bytes>(&call_.payload)) request.body = std::move(*bytes);
    request.headers = call_.headers;
    return request;
  }

  shell::ShellHandle& shell() { return shell_; }
  template <class T>
  std::shared_ptr<T> state() {
    return shell_.state<T>();
  }

  const std::string& command() const { return call_.name; }

 private:
  shell::CommandCall& call_;
  shell::ShellHandle& shell_;
  shell::ArgReader reader_;
};

}  // namespace quilo::app
