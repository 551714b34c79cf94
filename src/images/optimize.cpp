#include "images/optimize.hpp"

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/owned.hpp"
#include "images/complete.hpp"
#include "images/signature.hpp"
#include "images/webp_encode.hpp"

namespace quilo::images {

namespace {

constexpr std::uint64_t decoded_limit = 536'870'912;  // 512 MiB

using vips::VImage;

void start_vips() {
  static std::once_flag started;
  std::call_once(started, [] {
    vips_init("quilo");
    // Every call decodes its own bytes once: a cache would only hold memory.
    vips_cache_set_max(0);
  });
}

std::string vips_message(const vips::VError& error) {
  std::string text = error.what();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "immagine non leggibile" : text;
}

void unref_blob(VipsBlob* blob) { vips_area_unref(VIPS_AREA(blob)); }

// The header only: libvips decodes pixels when they are first asked for.
VImage open(Format format, VipsBlob* blob) {
  auto options = [] { return VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR); };
  switch (format) {
    case Format::png:
      return VImage::pngload_buffer(blob, options());
    case Format::jpeg:
      return VImage::jpegload_buffer(blob, options());
    case Format::webp:
      return VImage::webpload_buffer(blob, options());
    case Format::tiff:
      return VImage::tiffload_buffer(blob, options());
    case Format::bmp:
      return VImage::magickload_buffer(blob, options()->set("format", "BMP"));
    default:
      break;
  }
  throw vips::VError("formato dell'immagine non supportato");
}

std::uint64_t decoded_size(const VImage& image) {
  return static_cast<std::uint64_t>(image.width()) * static_cast<std::uint64_t>(image.height()) *
         static_cast<std::uint64_t>(image.bands()) * vips_format_sizeof(image.format());
}

long side(double length, double ratio) { return std::max(1L, std::lround(length * ratio)); }

// 8-bit sRGB, with alpha when the input has it, whatever the input's depth
// and colour model.
VImage to_srgb8(VImage image) {
  if (image.interpretation() != VIPS_INTERPRETATION_sRGB) image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  if (image.bands() > 4) image = image.extract_band(0, VImage::option()->set("n", 4));
  return image.cast(VIPS_FORMAT_UCHAR);
}

// Lanczos-3 to exactly width × height. Alpha is premultiplied so transparent
// pixels do not bleed their colour into the edges; an opaque picture is
// resized as it is (premultiplying by 255 would change nothing but the cost).
VImage shrink(const VImage& image, long width, long height) {
  const double h_scale = static_cast<double>(width) / image.width();
  const double v_scale = static_cast<double>(height) / image.height();
  const auto resize = [&](const VImage& source) {
    return source.resize(
        h_scale,
        VImage::option()->set("vscale", v_scale)->set("kernel", VIPS_KERNEL_LANCZOS3)->set("gap", 0.0));
  };
  VImage resized = image.bands() == 4 ? resize(image.premultiply()).unpremultiply().cast(VIPS_FORMAT_UCHAR)
                                      : resize(image);
  if (resized.width() != width || resized.height() != height) {
    resized = resized.embed(0, 0, static_cast<int>(width), static_cast<int>(height),
                            VImage::option()->set("extend", VIPS_EXTEND_COPY));
  }
  return resized;
}

// Out of line: GCC 12 misreads the inlined move out of the temporary result
// as freeing memory that was never allocated.
[[gnu::noinline]] void encode_lossless_into(const RgbaPixels& pixels, std::optional<Result<Bytes>>& out) {
  out.emplace(encode_lossless(pixels));
}

// `image` is 8-bit RGBA in memory. A PNG, TIFF or BMP is encoded both ways
// at once, the lossless encoding on a thread of its own.
Result<Bytes> encode(const VImage& image, Format format, float quality) {
  const auto size = static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()) * 4;
  const RgbaPixels pixels{
      {static_cast<const std::uint8_t*>(image.data()), size}, image.width(), image.height()};
  if (format == Format::jpeg || format == Format::webp) return encode_lossy(pixels, quality);
  std::optional<Result<Bytes>> lossless;
  std::thread lossless_run([&] { encode_lossless_into(pixels, lossless); });
  auto lossy = encode_lossy(pixels, quality);
  lossless_run.join();
  if (!lossy) return lossy;
  if (!*lossless) return std::move(*lossless);
  if (lossy->size() * 2 < (*lossless)->size()) return lossy;
  return std::move(*lossless);
}

}  // namespace

Result<Bytes> optimize(std::span<const std::uint8_t> bytes, std::uint32_t max_side, float quality) {
  const auto format = recognise(bytes);
  if (!format) return fail("formato dell'immagine non riconosciuto");
  if (!decodable(*format))
    return fail("formato dell'immagine non supportato: " + std::string(format_name(*format)));
  switch (damage(*format, bytes)) {
    case Damage::truncated:
      return fail("immagine incompleta: il file è troncato");
    case Damage::corrupt:
      return fail("immagine danneggiata: i dati non corrispondono al loro controllo");
    case Damage::none:
      break;
  }
  start_vips();
  try {
    const Owned<VipsBlob, unref_blob> blob(vips_blob_new(nullptr, bytes.data(), bytes.size()));
    VImage image = open(*format, blob.get());
    if (decoded_size(image) > decoded_limit) {
      return fail("immagine troppo grande: " + std::to_string(image.width()) + " \u00D7 " +
                  std::to_string(image.height()));
    }
    const std::uint32_t width = static_cast<std::uint32_t>(image.width());
    const std::uint32_t height = static_cast<std::uint32_t>(image.height());
    if (*format == Format::webp && width <= max_side && height <= max_side) {
      image.copy_memory();  // decodes it all: corrupt data fails here
      return Bytes(bytes.begin(), bytes.end());
    }
    // One pipeline from the decoder to the last pixel, run on vips' threads by
    // the copy into memory at the end; corrupt data fails there.
    image = to_srgb8(image.autorot());
    if (static_cast<std::uint32_t>(image.width()) > max_side ||
        static_cast<std::uint32_t>(image.height()) > max_side) {
      const double ratio = std::min(static_cast<double>(max_side) / image.width(),
                                    static_cast<double>(max_side) / image.height());
      image = shrink(image, side(image.width(), ratio), side(image.height(), ratio));
    }
    if (image.bands() == 3) image = image.bandjoin_const({255});
    return encode(image.copy_memory(), *format, quality);
  } catch (const vips::VError& error) {
    return fail(vips_message(error));
  }
}

Result<Bytes> optimize_image(const shell::RawRequest& request) {
  if (!request.body) return fail("serve il contenuto dell'immagine");
  const std::uint32_t max_side = max_side_from_header(request.header_text("x-max-side"));
  const float quality = quality_from_header(request.header_text("x-quality"));
  return optimize(*request.body, max_side, quality);
}

}  // namespace quilo::images
