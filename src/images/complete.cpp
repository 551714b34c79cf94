#include "images/complete.hpp"

#include <zlib.h>

#include <cstring>

namespace quilo::images {

namespace {

std::uint32_t big_endian32(const std::uint8_t* at) {
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

Damage png_damage(std::span<const std::uint8_t> bytes) {
  std::size_t at = 8;  // after the signature
  if (bytes.size() < at) return Damage::truncated;
  while (bytes.size() - at >= 12) {
    const std::size_t length = big_endian32(bytes.data() + at);
    if (length > bytes.size() - at - 12) return Damage::truncated;  // length, type and CRC around the data
    // The CRC covers the type and the data.
    const auto* typed = bytes.data() + at + 4;
    if (::crc32(0, typed, static_cast<uInt>(length + 4)) != big_endian32(typed + 4 + length))
      return Damage::corrupt;
    if (std::memcmp(typed, "IEND", 4) == 0) return Damage::none;
    at += 12 + length;
  }
  return Damage::truncated;
}

// Markers without a length: TEM, RST0..RST7 (SOI and EOI are handled apart).
bool standalone(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

bool jpeg_complete(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t at = 2;  // after SOI
  while (at < size) {
    if (data[at] != 0xFF) return false;
    while (at < size && data[at] == 0xFF) ++at;  // fill bytes
    if (at >= size) return false;
    const std::uint8_t marker = data[at++];
    if (marker == 0xD9) return true;  // EOI
    if (standalone(marker)) continue;
    if (size - at < 2) return false;
    const std::size_t length = (std::size_t{data[at]} << 8) | data[at + 1];
    if (length < 2 || length > size - at) return false;
    at += length;
    if (marker != 0xDA) continue;
    // Entropy-coded data after SOS: it ends at the first 0xFF that is neither
    // a stuffed zero nor a restart marker.
    for (;;) {
      const void* found = std::memchr(data + at, 0xFF, size - at);
      if (found == nullptr) return false;
      at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
      if (size - at < 2) return false;
      const std::uint8_t next = data[at + 1];
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        at += 2;
        continue;
      }
      if (next == 0xFF) {
        ++at;  // a fill byte before the next marker
        continue;
      }
      break;
    }
  }
  return false;
}

bool webp_complete(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12) return false;
  const std::uint32_t riff_size = std::uint32_t{bytes[4]} | (std::uint32_t{bytes[5]} << 8) |
                                  (std::uint32_t{bytes[6]} << 16) | (std::uint32_t{bytes[7]} << 24);
  return riff_size <= bytes.size() - 8;
}

}  // namespace

Damage damage(Format format, std::span<const std::uint8_t> bytes) {
  const auto cut = [](bool whole) { return whole ? Damage::none : Damage::truncated; };
  switch (format) {
    case Format::png:
      return png_damage(bytes);
    case Format::jpeg:
      return cut(jpeg_complete(bytes));
    case Format::webp:
      return cut(webp_complete(bytes));
    default:
      return Damage::none;
  }
}

}  // namespace quilo::images
