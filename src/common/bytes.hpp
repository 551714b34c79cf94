#pragma once
#include <cstdint>
#include <vector>

namespace quilo {

using Bytes = std::vector<std::uint8_t>;

}  // namespace quilo
