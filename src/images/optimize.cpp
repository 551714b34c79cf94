#include "images/optimize.hpp"

#include <glib-object.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <thread>

#include "common/owned.hpp"
#include "images/complete.hpp"
#include "images/signature.hpp"
#include "images/vips_library.hpp"
#include "images/webp_encode.hpp"

namespace quilo::images {

namespace {

constexpr std::uint64_t decoded_limit = 536'870'912;  // 512 MiB

// libvips' images are GObjects; a null Image is a failed operation, its
// reason in libvips' error buffer.
using Image = Owned<VipsImage, g_object_unref>;

// Ends every libvips option list.
constexpr const char* end_of_options = nullptr;

// `operation(in, &out, args..., end_of_options)`, owning its result.
template <class Operation, class... Args>
Image run(Operation operation, VipsImage* in, Args... args) {
  VipsImage* out = nullptr;
  if (operation(in, &out, args..., end_of_options) != 0) return Image();
  return Image(out);
}

// The failure libvips has just reported, taken out of its error buffer so
// the next failure's text starts afresh.
std::unexpected<std::string> vips_failure(const VipsCalls& vips) {
  std::string text;
  if (char* buffer = vips.error_buffer_copy()) {
    text = buffer;
    g_free(buffer);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return fail(text.empty() ? "immagine non leggibile" : text);
}

// The header only: libvips decodes pixels when they are first asked for.
Result<Image> open(const VipsCalls& vips, Format format, std::span<const std::uint8_t> bytes) {
  decltype(vips.pngload_buffer) load = nullptr;
  switch (format) {
    case Format::png:
      load = vips.pngload_buffer;
      break;
    case Format::jpeg:
      load = vips.jpegload_buffer;
      break;
    case Format::webp:
      load = vips.webpload_buffer;
      break;
    case Format::tiff:
      load = vips.tiffload_buffer;
      break;
    case Format::bmp:
      // ImageMagick knows a BMP by its signature (its loader here takes no
      // format hint).
      load = vips.magickload_buffer;
      break;
    default:
      return fail("formato dell'immagine non supportato");
  }
  // libvips only reads the buffer, for as long as the image lives.
  VipsImage* out = nullptr;
  if (load(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), &out, "fail_on", VIPS_FAIL_ON_ERROR,
           end_of_options) != 0) {
    return vips_failure(vips);
  }
  return Image(out);
}

std::uint64_t decoded_size(const VipsCalls& vips, VipsImage* image) {
  return static_cast<std::uint64_t>(vips.width(image)) * static_cast<std::uint64_t>(vips.height(image)) *
         static_cast<std::uint64_t>(vips.bands(image)) * vips.format_sizeof(vips.format(image));
}

long side(double length, double ratio) { return std::max(1L, std::lround(length * ratio)); }

// 8-bit sRGB, with alpha when the input has it, whatever the input's depth
// and colour model.
Image to_srgb8(const VipsCalls& vips, Image image) {
  if (image && vips.interpretation(image.get()) != VIPS_INTERPRETATION_sRGB)
    image = run(vips.colourspace, image.get(), VIPS_INTERPRETATION_sRGB);
  if (image && vips.bands(image.get()) > 4) image = run(vips.extract_band, image.get(), 0, "n", 4);
  if (!image) return image;
  return run(vips.cast, image.get(), VIPS_FORMAT_UCHAR);
}

// Lanczos-3 to exactly width × height. Alpha is premultiplied so transparent
// pixels do not bleed their colour into the edges; an opaque picture is
// resized as it is (premultiplying by 255 would change nothing but the cost).
Image shrink(const VipsCalls& vips, VipsImage* image, long width, long height) {
  const double h_scale = static_cast<double>(width) / vips.width(image);
  const double v_scale = static_cast<double>(height) / vips.height(image);
  const auto resize = [&](VipsImage* source) {
    return run(vips.resize, source, h_scale, "vscale", v_scale, "kernel", VIPS_KERNEL_LANCZOS3, "gap", 0.0);
  };
  Image resized;
  if (vips.bands(image) == 4) {
    const Image premultiplied = run(vips.premultiply, image);
    if (premultiplied) resized = resize(premultiplied.get());
    if (resized) resized = run(vips.unpremultiply, resized.get());
    if (resized) resized = run(vips.cast, resized.get(), VIPS_FORMAT_UCHAR);
  } else {
    resized = resize(image);
  }
  if (resized && (vips.width(resized.get()) != width || vips.height(resized.get()) != height)) {
    resized = run(vips.embed, resized.get(), 0, 0, static_cast<int>(width), static_cast<int>(height),
                  "extend", VIPS_EXTEND_COPY);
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
Result<Bytes> encode(const VipsCalls& vips, VipsImage* image, Format format, float quality) {
  const int width = vips.width(image);
  const int height = vips.height(image);
  const auto size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  const RgbaPixels pixels{{static_cast<const std::uint8_t*>(vips.data(image)), size}, width, height};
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
  const auto loaded = vips_calls();
  if (!loaded) return fail(loaded.error());
  const VipsCalls& vips = **loaded;

  auto opened = open(vips, *format, bytes);
  if (!opened) return fail(std::move(opened.error()));
  Image image = std::move(*opened);
  const std::uint32_t width = static_cast<std::uint32_t>(vips.width(image.get()));
  const std::uint32_t height = static_cast<std::uint32_t>(vips.height(image.get()));
  if (decoded_size(vips, image.get()) > decoded_limit)
    return fail("immagine troppo grande: " + std::to_string(width) + " \u00D7 " + std::to_string(height));
  if (*format == Format::webp && width <= max_side && height <= max_side) {
    // Decodes it all: corrupt data fails here.
    if (!Image(vips.copy_memory(image.get()))) return vips_failure(vips);
    return Bytes(bytes.begin(), bytes.end());
  }
  // One pipeline from the decoder to the last pixel, run on vips' threads by
  // the copy into memory at the end; corrupt data fails there.
  image = to_srgb8(vips, run(vips.autorot, image.get()));
  if (!image) return vips_failure(vips);
  const int upright_width = vips.width(image.get());
  const int upright_height = vips.height(image.get());
  if (static_cast<std::uint32_t>(upright_width) > max_side ||
      static_cast<std::uint32_t>(upright_height) > max_side) {
    const double ratio = std::min(static_cast<double>(max_side) / upright_width,
                                  static_cast<double>(max_side) / upright_height);
    image = shrink(vips, image.get(), side(upright_width, ratio), side(upright_height, ratio));
    if (!image) return vips_failure(vips);
  }
  if (vips.bands(image.get()) == 3) {
    image = run(vips.bandjoin_const1, image.get(), 255.0);
    if (!image) return vips_failure(vips);
  }
  const Image pixels(vips.copy_memory(image.get()));
  if (!pixels) return vips_failure(vips);
  return encode(vips, pixels.get(), *format, quality);
}

Result<Bytes> optimize_image(const shell::RawRequest& request) {
  if (!request.body) return fail("serve il contenuto dell'immagine");
  const std::uint32_t max_side = max_side_from_header(request.header_text("x-max-side"));
  const float quality = quality_from_header(request.header_text("x-quality"));
  return optimize(*request.body, max_side, quality);
}

}  // namespace quilo::images
