#pragma once
// Reading the runner's argument records from JSON with the reader's usual
// texts ("missing field `prompt`", "invalid type: integer `3`, expected a
// string"). A record comes as an object (members by name, others ignored) or
// as an array of its members in declared order. Failures throw the JSON
// library's own exception, which the dispatcher turns into its argument error
// naming the command and the key.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace quilo::claude {

class RecordReader {
 public:
  // `names` in declared order; `struct_name` as the texts call the record.
  RecordReader(const Json& value, std::string_view struct_name, std::vector<std::string_view> names);

  std::string text(std::size_t index);
  std::optional<std::string> opt_text(std::size_t index);      // absent or null
  std::vector<std::string> texts_or_empty(std::size_t index);  // absent: empty; null refused

  [[noreturn]] static void refuse(const std::string& text);
  static std::string kind_of(const Json& value);

 private:
  const Json* member(std::size_t index) const;
  const Json& value_;
  std::vector<std::string_view> names_;
};

}  // namespace quilo::claude
