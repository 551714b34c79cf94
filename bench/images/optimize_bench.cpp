// optimize_image's work against two anchors a person would use for the same
// result, each to the same size and quality (for a PNG also lossless, since we
// encode it both ways):
//   - the command-line pair: `vips thumbnail` to an intermediate file, then
//     `cwebp` (which pays for an extra encode and decode);
//   - libvips' single process: `vips thumbnail in out.webp[Q=82] SIDE` (and
//     `out.webp[lossless]`).
// Prints the median wall time of each, the output sizes and both ratios.
//
//   optimize_bench [runs]        (default 5; needs vips and cwebp on PATH)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>
#include <vips/vips8>

#include "images/optimize.hpp"

// Makes two synthetic pictures in a temporary directory, then hands each to compare, which times
// three ways of shrinking it through median_seconds and prints times, sizes and ratios. Each way
// is a callback that reports success, and the first failure ends the process. optimize_image works
// on bytes loaded before its clock starts, while the anchors run as child processes, so their
// times include process start and file access. All files share one work directory, which main
// removes after the last comparison.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vips::VImage;

// Takes the element at size / 2 after sorting: the third of 5 times, and the upper of the two
// middle ones for an even count. Needs runs to be at least 1, since an empty list has no such
// element; main clamps the argument for that.
double median_seconds(int runs, const std::function<bool()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    if (!work()) {
      std::fprintf(stderr, "a run failed\n");
      std::exit(1);
    }
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Starts the program directly, without a shell, so the brackets in an output name such as
// "single.webp[Q=82]" reach it unchanged. args is taken by value because argv needs writable
// pointers, and these stay valid until the child has been waited for.
bool run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // A child killed by a signal fails WIFEXITED, so it counts as a failure just like a non-zero
  // exit code.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The empty braces are the end-of-stream iterator. A file that cannot be opened reads as no bytes
// rather than as an error.
quilo::Bytes read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void compare(const char* name, const fs::path& input, bool also_lossless, int runs, const fs::path& work) {
  const quilo::Bytes bytes = read(input);
  // Bounds the longer side: 4000x3000 becomes 2000x1500, and 3840x2160 becomes 2000x1125.
  const std::uint32_t side = 2000;
  // The anchors' commands below spell the same 82 as text, so a change here has to be made there
  // too.
  const float quality = 82;
  std::size_t ours_size = 0;
  const double ours = median_seconds(runs, [&] {
    auto out = quilo::images::optimize(bytes, side, quality);
    if (out) ours_size = out->size();
    return out.has_value();
  });
  const fs::path resized = work / "resized.tif";
  const fs::path lossy = work / "lossy.webp";
  const fs::path lossless = work / "lossless.webp";
  const double tools = median_seconds(runs, [&] {
    bool ok = run({"vips", "thumbnail", input.string(), resized.string(), std::to_string(side)});
    ok = ok && run({"cwebp", "-quiet", "-q", "82", resized.string(), "-o", lossy.string()});
    // Reads the same resized file as the lossy step, so this pair resizes once per run, while the
    // single-process anchor resizes again for its lossless output.
    if (also_lossless)
      ok = ok && run({"cwebp", "-quiet", "-lossless", resized.string(), "-o", lossless.string()});
    return ok;
  });
  const fs::path single_lossy = work / "single.webp";
  const fs::path single_lossless = work / "single-lossless.webp";
  const double single = median_seconds(runs, [&] {
    bool ok =
        run({"vips", "thumbnail", input.string(), single_lossy.string() + "[Q=82]", std::to_string(side)});
    if (also_lossless)
      ok = ok && run({"vips", "thumbnail", input.string(), single_lossless.string() + "[lossless]",
                      std::to_string(side)});
    return ok;
  });
  // file_size throws on a missing path, hence the check first. The bracketed save options are not
  // part of the file name, so the plain path finds the output.
  const auto size_of = [](const fs::path& path) { return fs::exists(path) ? fs::file_size(path) : 0; };
  std::printf("%s\n", name);
  // The ratios below divide this time by the anchor's: 0.5 s against 2.0 s prints 0.25, so under 1
  // means optimize_image was faster.
  std::printf("  optimize_image                 %7.3f s   output %zu bytes\n", ours, ours_size);
  std::printf("  vips thumbnail + cwebp         %7.3f s   ratio %.2f   (lossy %ju bytes", tools, ours / tools,
              static_cast<std::uintmax_t>(size_of(lossy)));
  if (also_lossless) std::printf(", lossless %ju bytes", static_cast<std::uintmax_t>(size_of(lossless)));
  std::printf(")\n  vips thumbnail, one process   %7.3f s   ratio %.2f   (lossy %ju bytes", single,
              ours / single, static_cast<std::uintmax_t>(size_of(single_lossy)));
  if (also_lossless)
    std::printf(", lossless %ju bytes", static_cast<std::uintmax_t>(size_of(single_lossless)));
  std::printf(")\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (vips_init(argv[0]) != 0) return 1;
  const fs::path work = fs::temp_directory_path() / ("quilo-image-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);

  // A 12-megapixel photograph-like JPEG and a large screenshot-like PNG.
  VImage noise = VImage::gaussnoise(4000, 3000, VImage::option()->set("sigma", 40.0)->set("mean", 128.0));
  // Turning by 180 degrees and mirroring keep the 4000x3000 size that bandjoin needs, and give
  // three differing bands. The blur ties neighbouring pixels together, as pure noise would
  // compress unlike a photograph.
  VImage photo = noise.bandjoin({noise.rot180(), noise.flip(VIPS_DIRECTION_HORIZONTAL)})
                     .gaussblur(1.5)
                     .cast(VIPS_FORMAT_UCHAR)
                     .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  photo.jpegsave((work / "photo.jpg").c_str(), VImage::option()->set("Q", 90));
  VImage x = VImage::xyz(3840, 2160)[0];
  VImage y = VImage::xyz(3840, 2160)[1];
  // At x = 240, y = 90 this gives (1 + 1) % 5 * 50 + 20 = 120; at x = 960 the sum reaches 5 and
  // wraps to 20.
  VImage panels = (((x / 240) + (y / 90)) % 5) * 50 + 20;
  // Multiplying by 0 yields a constant band of the right size; the last one, 255, is an opaque
  // alpha. Where panels is 200, the third band is 280 % 255 = 25.
  VImage screenshot = panels.bandjoin({panels * 0 + 240, (panels + 80) % 255, panels * 0 + 255})
                          .cast(VIPS_FORMAT_UCHAR)
                          .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  screenshot.pngsave((work / "screenshot.png").c_str());

  std::printf("median of %d runs, longest side 2000, quality 82; ratio = optimize_image / anchor\n", runs);
  compare("JPEG 4000x3000", work / "photo.jpg", false, runs, work);
  compare("PNG 3840x2160 (RGBA)", work / "screenshot.png", true, runs, work);
  fs::remove_all(work);
  return 0;
}
