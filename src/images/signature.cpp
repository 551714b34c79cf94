/*
 * Identifies an image format from a file's leading bytes and says which formats can be decoded
 * here and what each is called. The signature checks run in order and the first match wins; bytes
 * that fit none give no format. Nothing is read beyond the prefix being compared, so a file's
 * start is enough.
 */
#include "images/signature.hpp"

#include <cstring>

namespace quilo::images {

namespace {

// The size test comes first, so input too short for the prefix is a mismatch and is not read past
// its end: "WEBP" at 8 needs at least 12 bytes.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
  return bytes.size() >= at + prefix.size() &&
         std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

}  // namespace

std::optional<Format> recognise(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n"sv)) return Format::png;
  if (starts_with(bytes, "\xFF\xD8\xFF"sv)) return Format::jpeg;
  // RIFF is a container shared with other kinds of file. Bytes 4 to 7 hold a length, so the kind
  // is read at 8.
  if (starts_with(bytes, "RIFF"sv) && starts_with(bytes, "WEBP"sv, 8)) return Format::webp;
  if (starts_with(bytes, "II*\0"sv) || starts_with(bytes, "MM\0*"sv)) return Format::tiff;
  if (starts_with(bytes, "BM"sv)) return Format::bmp;
  if (starts_with(bytes, "GIF87a"sv) || starts_with(bytes, "GIF89a"sv)) return Format::gif;
  // The sv suffix keeps the zero bytes: as plain C strings these prefixes would be empty and match
  // everything.
  if (starts_with(bytes, "\0\0\1\0"sv) || starts_with(bytes, "\0\0\2\0"sv)) return Format::ico;
  // The first four bytes are the box's length, which varies.
  if (starts_with(bytes, "ftypavif"sv, 4) || starts_with(bytes, "ftypavis"sv, 4)) return Format::avif;
  if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
      (bytes[2] == ' ' || bytes[2] == '\n' || bytes[2] == '\r' || bytes[2] == '\t')) {
    return Format::pnm;
  }
  if (starts_with(bytes, "qoif"sv)) return Format::qoi;
  return std::nullopt;
}

bool decodable(Format format) {
  switch (format) {
    case Format::png:
    case Format::jpeg:
    case Format::webp:
    case Format::tiff:
    case Format::bmp:
      return true;
    default:
      return false;
  }
}

std::string_view format_name(Format format) {
  switch (format) {
    case Format::png:
      return "PNG";
    case Format::jpeg:
      return "JPEG";
    case Format::webp:
      return "WebP";
    case Format::tiff:
      return "TIFF";
    case Format::bmp:
      return "BMP";
    case Format::gif:
      return "GIF";
    case Format::ico:
      return "ICO";
    case Format::avif:
      return "AVIF";
    case Format::pnm:
      return "PNM";
    case Format::qoi:
      return "QOI";
  }
  return "?";
}

}  // namespace quilo::images
