// The archive engine's ready line: a port from 0 to 65535 or nothing.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archivio/engine_start.hpp"
#include "check.hpp"
#include "common/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quilo::fuzz::check;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto port = quilo::archivio::ready_port(line);
  if (!port) return 0;
  // Whatever was accepted is one JSON object saying ready with that very port.
  const auto value = quilo::Json::parse(line, nullptr, false);
  check(!value.is_discarded() && value.is_object(), "a ready line is one JSON object");
  check(value.value("event", "") == "ready", "a ready line says ready");
  const auto& number = value["port"];
  check(number.is_number_unsigned() || number.is_number_integer(), "the port is a whole number");
  check(number.get<std::int64_t>() == *port, "the port is not cut to 16 bits");
  return 0;
}
