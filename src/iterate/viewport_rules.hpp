#pragma once
// The small rules of iterate_viewport and iterate_screenshot.
#include <cstdint>
#include <optional>

#include "common/json.hpp"

namespace quilo::iterate {

// The parameters of "Emulation.setDeviceMetricsOverride" for a wanted width,
// given the page's inner width measured after the window was resized; none
// when the window already gives the page that width (within 1 pixel) and no
// phone is wanted. A 0 leaves the width, height or scale to the window.
std::optional<Json> fit(std::uint32_t width, bool mobile, double inner_width);

// The rectangle of iterate_screenshot, in the page's CSS pixels. Read from an
// object with the numbers "x", "y", "width" and "height" (others ignored) or
// from an array of exactly those four; a bad value is refused with the
// reader's complaint (the missing member, "struct Clip with 4 elements" for
// an array of another length, "struct Clip" for another kind of value).
struct Clip {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};
void from_json(const Json& value, Clip& clip);

}  // namespace quilo::iterate
