#pragma once
// WebP encoding of 8-bit RGBA pixels with libwebp's default preset.
//
// encode_lossy(pixels, quality): alpha compressed.
// encode_lossless(pixels): lossless mode at libwebp's default effort (75).
// Errors: "codifica WebP non riuscita: <libwebp's reason>".
#include <cstdint>
#include <span>

#include "common/bytes.hpp"
#include "common/result.hpp"

namespace quilo::images {

struct RgbaPixels {
  std::span<const std::uint8_t> data;  // rows of width × 4 bytes, no padding
  int width;
  int height;
};

Result<Bytes> encode_lossy(const RgbaPixels& pixels, float quality);
Result<Bytes> encode_lossless(const RgbaPixels& pixels);

}  // namespace quilo::images
