// optimize_image through the real dispatcher, on pictures made here with
// libvips (and a hand-written BMP), read back with libwebp's decoder.
#include <gtest/gtest.h>
#include <vips/vips8>
#include <webp/decode.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "images/complete.hpp"
#include "images/optimize.hpp"
#include "support/call_recorder.hpp"
#include "support/test_shell.hpp"

namespace quilo {
namespace {

using testing::invoke;
using testing::Settled;
using testing::TestShell;
using vips::VImage;

// The static makes libvips start once per process, however many tests ask. The function returns
// void because ASSERT_TRUE leaves it with a bare return.
void start_vips() {
  static const bool started = vips_init("quilo-tests") == 0;
  ASSERT_TRUE(started);
}

// Takes over the caller's reference to the blob: the bytes are copied out before the unref, which
// may free them.
Bytes blob_bytes(VipsBlob* blob) {
  std::size_t size = 0;
  const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(blob, &size));
  Bytes out(data, data + size);
  vips_area_unref(VIPS_AREA(blob));
  return out;
}

// A picture with detail everywhere (a photograph, as far as encoders care).
VImage photo(int width, int height, int bands = 3) {
  // Noise around mid-grey gives an encoder no smooth areas to save on.
  VImage noise = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 60.0)->set("mean", 128.0));
  VImage picture = noise;
  // Each further band is the same noise turned by 180 degrees, which keeps the size, and squeezed
  // around the same mean: 128 * 0.5 + 64 = 128. The bands thus differ from the first, so the
  // picture has colour as well as detail.
  for (int b = 1; b < bands; ++b) picture = picture.bandjoin(noise.rot90().rot90().resize(1.0) * 0.5 + 64);
  // The cast clips values outside 0 to 255. With two bands the picture is marked as greyscale, so
  // the second band counts as alpha; the "grey png with alpha" case uses this.
  return picture.cast(VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation",
                                  bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W));
}

// Flat colour areas (a screenshot).
VImage flat(int width, int height) {
  // Band 0 holds each pixel's x coordinate, so the values depend on the column alone and all rows
  // are identical, which lossless encoding exploits well.
  VImage x = VImage::xyz(width, height)[0];
  VImage stripes = ((x / 40) % 2) * 200 + 30;
  // Red and green are the same and blue is 90 throughout.
  return stripes.bandjoin({stripes, stripes * 0 + 90})
      .cast(VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

Bytes png(const VImage& image) { return blob_bytes(image.pngsave_buffer()); }
Bytes jpeg(const VImage& image) { return blob_bytes(image.jpegsave_buffer()); }
Bytes tiff(const VImage& image) { return blob_bytes(image.tiffsave_buffer()); }
Bytes webp(const VImage& image) { return blob_bytes(image.webpsave_buffer()); }

// Low byte first, the byte order of BMP fields.
void put16(Bytes& out, std::uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
// The low half goes first, so 0x12345678 is written as 78 56 34 12.
void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// An uncompressed 24-bit BMP, rows bottom-up padded to four bytes.
Bytes bmp(int width, int height) {
  // Rounds the row up to a multiple of four: 5 pixels take 15 bytes and give a row of 16, while
  // 500 pixels take 1500 and need no padding.
  const std::uint32_t row = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  Bytes out{'B', 'M'};
  // The pixels start after 54 bytes, a 14-byte file header and a 40-byte info header, so this is
  // the size of the whole file.
  put32(out, 54 + row * height);
  put32(out, 0);
  put32(out, 54);
  put32(out, 40);
  put32(out, width);
  put32(out, height);
  put16(out, 1);
  put16(out, 24);
  // The six remaining header fields; the second is the size of the pixel data and the others,
  // compression among them, stay zero.
  for (int i = 0; i < 6; ++i) put32(out, i == 1 ? row * height : 0);
  for (int y = 0; y < height; ++y) {
    // x counts bytes, not pixels, so the padding at the end of a row is filled too.
    for (std::uint32_t x = 0; x < row; ++x) out.push_back(static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF));
  }
  return out;
}

// The CRC that PNG uses, computed bit by bit. The mask 0 - (crc & 1) is all ones when the low bit
// is set and zero otherwise, so the polynomial is applied without a branch.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// A PNG whose header claims `width` × `height` (RGBA) over a tiny body.
Bytes png_claiming(std::uint32_t width, std::uint32_t height) {
  // The added constant band of 255 is the alpha channel that makes the picture RGBA.
  Bytes out = png(flat(8, 8).bandjoin_const({255}));
  // IHDR data starts at 16: width, height big-endian, then its CRC at 29.
  for (int i = 0; i < 4; ++i) {
    // The highest byte goes first: 30000 is 0x7530 and is written as 00 00 75 30.
    out[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    out[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  // A PNG chunk's CRC covers its type and data but not its length: 4 + 13 = 17 bytes, from offset
  // 12. With the old CRC left in place the header would count as damaged, and the case would no
  // longer be about size.
  const std::uint32_t crc = crc32(out.data() + 12, 17);
  for (int i = 0; i < 4; ++i) out[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return out;
}

// The size and the lossless flag are filled only when the answer holds bytes; after an error they
// keep their defaults.
struct Output {
  Settled answer;
  int width = 0;
  int height = 0;
  bool lossless = false;
};

// Runs the command in a fresh shell for each call. A null setting leaves its header out
// altogether, which is how the tests reach the defaults.
Output optimize(const Bytes& input, const char* max_side = nullptr, const char* quality = nullptr) {
  TestShell shell;
  shell::Headers headers;
  if (max_side) headers.add("x-max-side", max_side);
  if (quality) headers.add("x-quality", quality);
  auto answer = invoke(shell, "optimize_image", input, headers);
  // A call that is never answered becomes an error with its own text, so the kind checks in the
  // tests catch it.
  Output out{answer.value_or(Settled{Settled::Kind::error, "no answer", {}})};
  if (out.answer.kind == Settled::Kind::bytes) {
    const Bytes& b = out.answer.bytes;
    WebPGetInfo(b.data(), b.size(), &out.width, &out.height);
    WebPBitstreamFeatures features;
    // In libwebp's features a format of 2 means lossless and 1 means lossy.
    if (WebPGetFeatures(b.data(), b.size(), &features) == VP8_STATUS_OK) out.lossless = features.format == 2;
  }
  return out;
}

class OptimizeImage : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no picture is made without
  // libvips.
  void SetUp() override { start_vips(); }
};

TEST(OptimizeImageSettings, HeaderValues) {
  struct Side {
    const char* text;
    std::uint32_t expected;
  };
  // Whole numbers are held to 256 to 8000, and anything unreadable gives 2000. The largest 32-bit
  // value, 4294967295, still parses and is lowered to 8000; one more no longer fits and falls back
  // to 2000. A leading plus is accepted, but spaces, fractions and hex are not.
  for (const Side& c :
       {Side{"", 2000}, Side{"100", 256}, Side{"256", 256}, Side{"1024", 1024}, Side{"+512", 512},
        Side{"9000", 8000}, Side{"4294967295", 8000}, Side{"4294967296", 2000}, Side{"99999999999", 2000},
        Side{"-5", 2000}, Side{" 512", 2000}, Side{"512.0", 2000}, Side{"0x200", 2000}, Side{"+", 2000}}) {
    EXPECT_EQ(images::max_side_from_header(c.text), c.expected) << '"' << c.text << '"';
  }
  struct Quality {
    const char* text;
    float expected;
  };
  // Numbers are held to 40 to 100, and the default is 82. A value too large or too small for a
  // float still counts as a number: 1e999 gives 100 and 1e-999 gives 40. The words "inf" and "nan"
  // give the default, as does text after the number, as in "82x".
  for (const Quality& c :
       {Quality{"", 82},       Quality{"10", 40},  Quality{"120", 100},   Quality{"85.5", 85.5f},
        Quality{"-1", 40},     Quality{"+90", 90}, Quality{"1e2", 100},   Quality{"8.5e1", 85},
        Quality{".9e2", 90},   Quality{"70.", 70}, Quality{"1e999", 100}, Quality{"-1e999", 40},
        Quality{"1e-999", 40}, Quality{"nan", 82}, Quality{"NaN", 82},    Quality{"inf", 82},
        Quality{"abc", 82},    Quality{"82x", 82}, Quality{"1e", 82},     Quality{".", 82}}) {
    EXPECT_EQ(images::quality_from_header(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST_F(OptimizeImage, EachFormatShrinksToTheLongerSide) {
  struct Case {
    const char* name;
    Bytes input;
    const char* max_side;
    int width, height;
  };
  // The shorter side is scaled and rounded: 300x200 asks for 100, is raised to 256, and 200 * 256
  // / 300 = 170.67 gives 171. For 1x10000 the short side would come to 0.2 and is kept at 1.
  // Multiplying by 256 spreads the 8-bit picture over the 16-bit range, up to 255 * 256 = 65280.
  const Case cases[] = {
      {"jpeg 4000x3000, no headers", jpeg(photo(4000, 3000)), nullptr, 2000, 1500},
      {"png 300x200 asks 100, gets 256", png(photo(300, 200)), "100", 256, 171},
      {"png 1x10000 keeps a side of 1", png(photo(1, 10000)), "2000", 1, 2000},
      {"tiff 600x400", tiff(photo(600, 400)), "300", 300, 200},
      {"bmp 500x250", bmp(500, 250), "256", 256, 128},
      {"grey png with alpha", png(photo(400, 300, 2)), "300", 300, 225},
      {"16-bit png",
       png((photo(300, 300).cast(VIPS_FORMAT_USHORT) * 256)
               .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))),
       "256", 256, 256},
      {"small png is not enlarged", png(photo(120, 80)), "512", 120, 80},
  };
  for (const auto& c : cases) {
    const Output out = optimize(c.input, c.max_side);
    ASSERT_EQ(out.answer.kind, Settled::Kind::bytes) << c.name << ": " << out.answer.text;
    EXPECT_EQ(out.width, c.width) << c.name;
    EXPECT_EQ(out.height, c.height) << c.name;
  }
}

TEST_F(OptimizeImage, ExifOrientationComesOutUpright) {
  // Stored 300 wide, 200 high, left half dark and right half light; the
  // orientation says to turn it a quarter clockwise for display.
  VImage x = VImage::xyz(300, 200)[0];
  // The cast clips to 255, so the left half is exactly 0 and the right half exactly 255.
  VImage halves = ((x >= 150) * 255).cast(VIPS_FORMAT_UCHAR);
  VImage stored = halves.bandjoin({halves, halves})
                      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  stored.set("orientation", 6);
  // The limit is far above both sides, so nothing is scaled and the 200x300 result comes from the
  // turn alone.
  const Output out = optimize(jpeg(stored), "8000");
  ASSERT_EQ(out.answer.kind, Settled::Kind::bytes) << out.answer.text;
  EXPECT_EQ(out.width, 200);
  EXPECT_EQ(out.height, 300);
  // Turned clockwise, the stored left (dark) half is now on top.
  int w = 0, h = 0;
  // The decoder allocates the pixels itself, so they go back through WebPFree.
  std::unique_ptr<std::uint8_t, void (*)(void*)> rgba(
      WebPDecodeRGBA(out.answer.bytes.data(), out.answer.bytes.size(), &w, &h), WebPFree);
  ASSERT_TRUE(rgba);
  // Reads the red value at row 20, column 100, with four bytes per pixel; the next check does the
  // same at row 280, near the bottom. The limits of 60 and 200 leave room for the changes lossy
  // encoding makes to pure black and white.
  EXPECT_LT(rgba.get()[(20 * w + 100) * 4], 60);
  EXPECT_GT(rgba.get()[(280 * w + 100) * 4], 200);
}

TEST_F(OptimizeImage, WebPThatFitsComesBackUnchanged) {
  const Bytes input = webp(photo(1000, 800));
  const Output same = optimize(input, "2000");
  ASSERT_EQ(same.answer.kind, Settled::Kind::bytes) << same.answer.text;
  // Equal bytes show that the picture was passed through, not encoded again to the same size.
  EXPECT_EQ(same.answer.bytes, input);

  const Output smaller = optimize(input, "512");
  ASSERT_EQ(smaller.answer.kind, Settled::Kind::bytes) << smaller.answer.text;
  EXPECT_NE(smaller.answer.bytes, input);
  EXPECT_EQ(smaller.width, 512);
  // 800 * 512 / 1000 = 409.6, rounded to 410.
  EXPECT_EQ(smaller.height, 410);
  EXPECT_FALSE(smaller.lossless);
}

TEST_F(OptimizeImage, LosslessUnlessLossyIsUnderHalf) {
  const Output screenshot = optimize(png(flat(800, 600)));
  ASSERT_EQ(screenshot.answer.kind, Settled::Kind::bytes) << screenshot.answer.text;
  EXPECT_TRUE(screenshot.lossless);

  // Noise hardly shrinks without loss, so here the lossy result is less than half the lossless one
  // and wins.
  const Output photograph = optimize(png(photo(800, 600)));
  ASSERT_EQ(photograph.answer.kind, Settled::Kind::bytes) << photograph.answer.text;
  EXPECT_FALSE(photograph.lossless);

  // A JPEG is never encoded lossless, however flat.
  const Output flat_jpeg = optimize(jpeg(flat(800, 600)));
  ASSERT_EQ(flat_jpeg.answer.kind, Settled::Kind::bytes) << flat_jpeg.answer.text;
  EXPECT_FALSE(flat_jpeg.lossless);
}

TEST_F(OptimizeImage, QualityIsBoundedAndDefaulted) {
  // One input serves all the comparisons: photo() makes new noise each time, and two pictures
  // would differ whatever the quality.
  const Bytes input = jpeg(photo(400, 300));
  const auto bytes_at = [&](const char* quality) { return optimize(input, nullptr, quality).answer.bytes; };
  EXPECT_EQ(bytes_at("10"), bytes_at("40"));
  EXPECT_EQ(bytes_at("120"), bytes_at("100"));
  EXPECT_EQ(bytes_at("nan"), bytes_at("82"));
  EXPECT_EQ(bytes_at(nullptr), bytes_at("82"));
  // Also guards the checks above: if each call failed, they would all compare empty bytes and
  // pass.
  EXPECT_NE(bytes_at("40"), bytes_at("100"));
}

struct FailureCase {
  const char* name;
  Bytes input;
  const char* text;  // exact text, or null for the decoder's own message
};

// The samples are encoded here, so libvips must have been started before this is called.
std::vector<FailureCase> failure_cases() {
  const Bytes good_jpeg = jpeg(photo(300, 200));
  const Bytes good_png = png(photo(300, 200));
  const Bytes good_webp = webp(photo(300, 200));
  const std::string gif = "GIF89a\x01\x00\x01\x00\x00\x00\x00;";
  const auto cut = [](const Bytes& whole, std::size_t keep) {
    return Bytes(whole.begin(), whole.begin() + keep);
  };
  constexpr auto truncated = "immagine incompleta: il file è troncato";
  Bytes damaged_png = good_png;
  // XOR with a nonzero mask changes each of the 64 bytes, and the file keeps its length.
  for (std::size_t i = damaged_png.size() / 2; i < damaged_png.size() / 2 + 64; ++i) damaged_png[i] ^= 0x5A;
  // Two bytes are the JPEG end marker, and twelve are the whole PNG end chunk: length, type and
  // CRC with no data. A bare signature followed by garbage counts as truncated, not as an unknown
  // format.
  return {
      {"text file", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "formato dell'immagine non riconosciuto"},
      {"empty body", Bytes{}, "formato dell'immagine non riconosciuto"},
      {"gif", Bytes(gif.begin(), gif.end()), "formato dell'immagine non supportato: GIF"},
      {"ico", Bytes{0, 0, 1, 0, 1, 0, 16, 16}, "formato dell'immagine non supportato: ICO"},
      {"png too large to decode", png_claiming(30000, 30000), "immagine troppo grande: 30000 \u00D7 30000"},
      {"truncated jpeg", cut(good_jpeg, good_jpeg.size() / 2), truncated},
      {"jpeg without its end marker", cut(good_jpeg, good_jpeg.size() - 2), truncated},
      {"truncated png", cut(good_png, good_png.size() / 2), truncated},
      {"png without its end chunk", cut(good_png, good_png.size() - 12), truncated},
      {"png with damaged image data", damaged_png,
       "immagine danneggiata: i dati non corrispondono al loro controllo"},
      {"truncated webp", cut(good_webp, good_webp.size() / 2), truncated},
      {"png signature then garbage", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3, 4, 5},
       truncated},
      {"jpeg signature then garbage", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0}, truncated},
      {"bmp header only", Bytes{'B', 'M', 0, 0}, nullptr},
  };
}

void expect_failure(const FailureCase& c, const Settled& answer) {
  EXPECT_EQ(answer.kind, Settled::Kind::error) << c.name;
  if (c.text) {
    EXPECT_EQ(answer.text, c.text) << c.name;
  } else {
    // The wording belongs to the decoder, so the only demand is that there is some.
    EXPECT_FALSE(answer.text.empty()) << c.name;
  }
}

TEST_F(OptimizeImage, Failures) {
  for (const auto& c : failure_cases()) expect_failure(c, optimize(c.input).answer);

  TestShell shell;
  // Arguments sent as JSON in place of raw bytes get an error of their own, even though they
  // contain a "bytes" key.
  auto json_call = invoke(shell, "optimize_image", Json{{"bytes", "x"}});
  ASSERT_TRUE(json_call);
  EXPECT_EQ(json_call->kind, Settled::Kind::error);
  EXPECT_EQ(json_call->text, "serve il contenuto dell'immagine");
}

// Run as the suite images_without_vips, with QUILO_VIPS_LIBRARY naming a
// library that is not there: what a machine without libvips sees. The checks
// that need no decoder still answer as usual.
TEST(OptimizeImageWithoutVips, FailsWithItsOwnText) {
  const char* library = std::getenv("QUILO_VIPS_LIBRARY");
  // In an ordinary run the variable is unset and the library may well be there, so the test would
  // have nothing to show.
  if (library == nullptr) GTEST_SKIP() << "run by images_without_vips";
  const std::string missing =
      std::string("ottimizzazione delle immagini non disponibile: manca la libreria libvips (") + library +
      ")";
  // The test makes its own picture with the libvips it calls directly; the missing library is the
  // one named in the variable.
  start_vips();
  const Bytes picture = png(photo(300, 200));
  // The second call must give the same text, so a failed load may not change what later calls
  // answer.
  for (int call = 0; call < 2; ++call) {
    const Output out = optimize(picture);
    EXPECT_EQ(out.answer.kind, Settled::Kind::error);
    EXPECT_EQ(out.answer.text, missing) << "call " << call;
  }
  // An unknown format and a missing end chunk are reported as such, which shows that these checks
  // come before the library is needed.
  EXPECT_EQ(optimize(Bytes{'h', 'i'}).answer.text, "formato dell'immagine non riconosciuto");
  EXPECT_EQ(optimize(Bytes(picture.begin(), picture.end() - 12)).answer.text,
            "immagine incompleta: il file è troncato");
}

// The same table from many threads at once, round after round: a cut file
// must fail every time, whatever the decoders' threads are doing.
TEST_F(OptimizeImage, FailuresUnderLoad) {
  // Built once before the threads start and only read by them, so it needs no lock.
  const auto cases = failure_cases();
  constexpr int threads = 8;
  constexpr int rounds = 12;
  std::atomic<int> passed{0};
  std::vector<std::string> wrong;
  std::mutex wrong_mutex;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs; the rest
    // outlives the threads, which are joined below.
    workers.emplace_back([&, t] {
      for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
          // Thread t starts at case t and wraps around, so different cases overlap in time while
          // each round still covers the whole table once.
          const auto& c = cases[(i + static_cast<std::size_t>(t)) % cases.size()];
          // Goes straight to the function, without the dispatcher, using the values the headers
          // default to.
          auto out = images::optimize(c.input, 2000, 82);
          const bool right = !out && (c.text == nullptr ? !out.error().empty() : out.error() == c.text);
          if (right) {
            ++passed;
          } else {
            std::lock_guard lock(wrong_mutex);
            wrong.push_back(std::string(c.name) + ": " + (out ? "encoded" : out.error()));
          }
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong answers, first: " << wrong.front();
  // Confirms that no run was lost: 8 threads * 12 rounds * 14 cases = 1344.
  EXPECT_EQ(passed.load(), threads * rounds * static_cast<int>(cases.size()));
}

// Every cut of a whole file is seen as cut, a changed byte of a PNG as
// damage; whole files, with or without bytes after their end, are whole.
TEST_F(OptimizeImage, DamageAtEveryCut) {
  struct Sample {
    const char* name;
    images::Format format;
    Bytes whole;
  };
  // The variants lay out their data differently: a progressive JPEG has several scans, restart
  // markers put marker bytes inside the image data, and an interlaced PNG stores its rows in
  // passes. None of these may be taken for the end of the file or for damage.
  const Sample samples[] = {
      {"baseline jpeg", images::Format::jpeg, jpeg(photo(120, 90))},
      {"progressive jpeg", images::Format::jpeg,
       blob_bytes(photo(120, 90).jpegsave_buffer(VImage::option()->set("interlace", true)))},
      {"jpeg with restart markers", images::Format::jpeg,
       blob_bytes(photo(120, 90).jpegsave_buffer(VImage::option()->set("restart_interval", 2)))},
      {"png", images::Format::png, png(photo(120, 90))},
      {"interlaced png", images::Format::png,
       blob_bytes(photo(120, 90).pngsave_buffer(VImage::option()->set("interlace", true)))},
      {"webp", images::Format::webp, webp(photo(120, 90))},
  };
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.name);
    using images::Damage;
    EXPECT_EQ(images::damage(sample.format, sample.whole), Damage::none);
    Bytes trailing = sample.whole;
    // The last two bytes are a JPEG start marker, so even what looks like another picture after
    // the end must be ignored.
    trailing.insert(trailing.end(), {0, 0, 0xFF, 0xD8});
    EXPECT_EQ(images::damage(sample.format, trailing), Damage::none);
    // Covers each length from the empty file to one byte short of the whole.
    for (std::size_t keep = 0; keep < sample.whole.size(); ++keep) {
      const Bytes cut(sample.whole.begin(), sample.whole.begin() + keep);
      ASSERT_EQ(images::damage(sample.format, cut), Damage::truncated)
          << "cut at " << keep << " of " << sample.whole.size();
    }
    // The byte-by-byte damage check relies on the CRC that each PNG chunk carries, so the other
    // formats stop here.
    if (sample.format != images::Format::png) continue;
    // Starts after the 8-byte signature, and the step of 97 takes a sample of positions so that
    // the test stays quick.
    for (std::size_t at = 8; at < sample.whole.size(); at += 97) {
      Bytes changed = sample.whole;
      changed[at] ^= 0x01;
      // A changed length reads as a cut; anything else fails its CRC.
      ASSERT_NE(images::damage(sample.format, changed), Damage::none) << "byte " << at << " changed";
    }
  }
}

}  // namespace
}  // namespace quilo
