#pragma once
// Image formats recognised from a file's leading bytes, never from a name.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quilo::images {

enum class Format {
  png,
  jpeg,
  webp,
  tiff,
  bmp,  // decoded here
  gif,
  ico,
  avif,
  pnm,
  qoi,  // recognised, no decoder here
};

std::optional<Format> recognise(std::span<const std::uint8_t> bytes);

bool decodable(Format format);
std::string_view format_name(Format format);

}  // namespace quilo::images
