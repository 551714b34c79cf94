#pragma once
// Shrinking a picture before upload: limit its longer side and encode WebP.
//
// optimize_image(request) -> WebP bytes (or the input unchanged, below).
//   Body: the image file. Headers, plain decimal text:
//     "x-max-side"  longest side in pixels, unsigned 32-bit, optional "+";
//                   default 2000, moved into 256..8000
//     "x-quality"   lossy quality, a decimal number (sign, fraction,
//                   exponent allowed; "nan" and "inf" are not numbers);
//                   default 82, moved into 40..100
//   Bad header values fall back to the defaults, never fail.
//   Errors:
//     "serve il contenuto dell'immagine"          the call carried JSON
//     "formato dell'immagine non riconosciuto"    no known signature
//     "formato dell'immagine non supportato: <F>" known, no decoder (GIF, ICO, ...)
//     "immagine troppo grande: <W> × <H>"         decoded data over 512 MiB
//     "ottimizzazione delle immagini non disponibile: manca la libreria
//      libvips (<file>)"                          libvips is not installed
//     "ottimizzazione delle immagini non disponibile: la libreria libvips
//      installata non è compatibile (<file>)"     it lacks a call or has another ABI
//     the decoder's text                          corrupt or truncated data
//     the encoder's text                          WebP encoding failed
//
// optimize(bytes, max_side, quality): the work itself, blocking.
//   Formats by signature: PNG, JPEG, WebP, TIFF, BMP. A WebP whose sides
//   both fit comes back byte for byte. Otherwise: EXIF orientation applied,
//   shrunk with Lanczos-3 to fit max_side × max_side (sides rounded half away
//   from zero, at least 1; never enlarged), 8-bit RGBA, then WebP: lossy at
//   `quality` for JPEG and WebP; for PNG, TIFF and BMP both lossless and
//   lossy, the lossy one only when under half the lossless size.
#include <cstdint>
#include <span>
#include <string_view>

#include "common/bytes.hpp"
#include "common/result.hpp"
#include "shell/raw_request.hpp"

namespace quilo::images {

inline constexpr std::uint32_t default_max_side = 2000;
inline constexpr float default_quality = 82.0f;

std::uint32_t max_side_from_header(std::string_view text);
float quality_from_header(std::string_view text);

Result<Bytes> optimize(std::span<const std::uint8_t> bytes, std::uint32_t max_side, float quality);

Result<Bytes> optimize_image(const shell::RawRequest& request);

}  // namespace quilo::images
