/*
 * Turns RGBA pixels into WebP bytes in memory. The two public functions differ only in the
 * configuration they build; encode then validates it, imports the pixels, runs libwebp and copies
 * the result out. libwebp's picture and writer own C memory, so encode releases both by hand on
 * the paths where they hold some.
 */
#include "images/webp_encode.hpp"

#include <webp/encode.h>

#include <string>

namespace quilo::images {

namespace {

const char* reason(WebPEncodingError code) {
  switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
      return "memoria esaurita";
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return "memoria esaurita";
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return "dimensioni non valide";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
      return "immagine troppo complessa";
    default:
      return "errore del codificatore";
  }
}

Result<Bytes> encode(const RgbaPixels& pixels, WebPConfig& config) {
  const auto failed = [](const char* why) { return fail(std::string("codifica WebP non riuscita: ") + why); };
  if (!WebPValidateConfig(&config)) return failed("impostazioni non valide");
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return failed("versione di libwebp non compatibile");
  // Lossless coding works on ARGB samples and lossy coding on YUV, and the import below converts
  // to whichever this selects. It must therefore be set, with the dimensions, before the import.
  picture.use_argb = config.lossless;
  picture.width = pixels.width;
  picture.height = pixels.height;
  // The last argument is the row length in bytes: 100 pixels across give 400.
  if (!WebPPictureImportRGBA(&picture, pixels.data.data(), pixels.width * 4)) {
    WebPPictureFree(&picture);
    return failed(reason(picture.error_code));
  }
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool ok = WebPEncode(&config, &picture) != 0;
  // Copied out before the picture is released, for the message further down.
  const WebPEncodingError code = picture.error_code;
  WebPPictureFree(&picture);
  Bytes out;
  // The writer's buffer is freed on the next line, so the bytes are copied first. A failed encode
  // may have written part of its output, which is dropped.
  if (ok) out.assign(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  if (!ok) return failed(reason(code));
  return out;
}

}  // namespace

Result<Bytes> encode_lossy(const RgbaPixels& pixels, float quality) {
  WebPConfig config;
  if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, quality)) {
    return fail("codifica WebP non riuscita: versione di libwebp non compatibile");
  }
  config.alpha_compression = 1;
  return encode(pixels, config);
}

Result<Bytes> encode_lossless(const RgbaPixels& pixels) {
  WebPConfig config;
  // Fills in every field, so the changes below have to come after it.
  if (!WebPConfigInit(&config))
    return fail("codifica WebP non riuscita: versione di libwebp non compatibile");
  config.lossless = 1;
  config.quality = 75.0f;  // in lossless mode: the effort, libwebp's default
  return encode(pixels, config);
}

}  // namespace quilo::images
