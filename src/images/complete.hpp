#pragma once
// Whether an image file is whole and undamaged, read from its structure up to
// its end marker without decoding. The decoding layer notices a cut or
// damaged PNG too, but not every time under load (it has let such files
// through as valid pictures); this test gives the same answer every time.
//
// damage(format, bytes):
//   PNG: every chunk present up to IEND (else truncated), each with the CRC
//     it carries (else corrupt).
//   JPEG: every marker segment and the entropy-coded data present up to EOI.
//   WebP: the RIFF size within the bytes.
//   Other formats: none (left to the decoder).
// Bytes after the end marker are allowed, as decoders allow them.
#include <cstdint>
#include <span>

#include "images/signature.hpp"

namespace quilo::images {

enum class Damage { none, truncated, corrupt };

Damage damage(Format format, std::span<const std::uint8_t> bytes);

}  // namespace quilo::images
