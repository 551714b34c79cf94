/*
 * Reads a record's fields by index, whether it came as an object or as an array. The constructor
 * settles the shape and the array length, so member can index an array without a further check.
 * The reading methods differ in what they accept for a missing or null field. The reader keeps a
 * reference to the value and views of the names, so both must outlive it.
 */
#include "claude/record.hpp"

#include "common/json_kind.hpp"

namespace quilo::claude {

RecordReader::RecordReader(const Json& value, std::string_view struct_name,
                           std::vector<std::string_view> names)
    : value_(value), names_(std::move(names)) {
  std::string expected = "struct " + std::string(struct_name);
  if (value.is_array()) {
    if (value.size() != names_.size()) {
      // Three elements for PromptRun give "invalid length 3, expected struct PromptRun with 4
      // elements".
      refuse("invalid length " + std::to_string(value.size()) + ", expected " + expected + " with " +
             std::to_string(names_.size()) + " elements");
    }
  } else if (!value.is_object()) {
    refuse("invalid type: " + kind_of(value) + ", expected " + expected);
  }
}

// Never returns, so callers use the pointer right after the test without an else branch.
void RecordReader::refuse(const std::string& text) { throw Json::other_error::create(501, text, nullptr); }

std::string RecordReader::kind_of(const Json& value) { return json_kind(value); }

// Null means that the object lacks the key. In an array each position is filled, so an optional
// text is left out by writing null there.
const Json* RecordReader::member(std::size_t index) const {
  if (value_.is_array()) return &value_[index];
  auto found = value_.find(std::string(names_[index]));
  return found == value_.end() ? nullptr : &*found;
}

std::string RecordReader::text(std::size_t index) {
  const Json* found = member(index);
  if (found == nullptr) refuse("missing field `" + std::string(names_[index]) + "`");
  if (!found->is_string()) refuse("invalid type: " + kind_of(*found) + ", expected a string");
  return found->get<std::string>();
}

std::optional<std::string> RecordReader::opt_text(std::size_t index) {
  const Json* found = member(index);
  if (found == nullptr || found->is_null()) return std::nullopt;
  if (!found->is_string()) refuse("invalid type: " + kind_of(*found) + ", expected a string");
  return found->get<std::string>();
}

std::vector<std::string> RecordReader::texts_or_empty(std::size_t index) {
  const Json* found = member(index);
  if (found == nullptr) return {};
  if (!found->is_array()) refuse("invalid type: " + kind_of(*found) + ", expected a sequence");
  std::vector<std::string> out;
  for (const auto& item : *found) {
    if (!item.is_string()) refuse("invalid type: " + kind_of(item) + ", expected a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace quilo::claude
