// The updater's version comparison, which decides whether a manifest offers an
// update: an order (reflexive, antisymmetric) on whatever it accepts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "shell/plugins/updater_plugin.hpp"
#include "split.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quilo::fuzz::check;
  using quilo::shell::compare_versions;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const auto a = quilo::fuzz::next_piece(rest);
  const auto b = rest;
  const auto ab = compare_versions(a, b);
  const auto ba = compare_versions(b, a);
  check(ab.has_value() == ba.has_value(), "comparable both ways or neither");
  if (ab) check((*ab < 0) == (*ba > 0) && (*ab == 0) == (*ba == 0), "the order is antisymmetric");
  if (const auto aa = compare_versions(a, a)) check(*aa == 0, "a version equals itself");
  return 0;
}
