/*
 * Sizes a window for a work area and centres it there, keeping no state. fit first settles the
 * chrome in logical pixels, then caps the inner size, and only then centres, because centred needs
 * the final size to work out the outer one in physical pixels.
 */
#include "signin/placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quilo::signin {

namespace {

constexpr double default_chrome_width = 16;
constexpr double default_chrome_height = 48;

std::int32_t rounded_saturated(double value) {
  // NaN and out-of-range values are dealt with before the cast, which is undefined for them.
  if (std::isnan(value)) return 0;
  const double r = std::round(value);  // halves away from zero
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

double limited(double wanted, double available) {
  if (std::isnan(available)) return wanted;
  return std::min(wanted, available);
}

std::int32_t centred(std::int32_t origin, std::uint32_t span, double scale, double chrome, double inner) {
  const std::int64_t outer = rounded_saturated(scale * (chrome + inner));
  // Done in 64 bits because span can exceed the signed 32-bit range. With origin 0, span 1920,
  // scale 1, chrome 16 and inner 520, outer is 536, free 1384 and the position 692. A window wider
  // than the span gets free 0 and starts at the origin.
  const std::int64_t free = std::max<std::int64_t>(0, static_cast<std::int64_t>(span) - outer);
  const std::int64_t position = static_cast<std::int64_t>(origin) + free / 2;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      position, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

Placement fit(const WorkArea& area, std::optional<PhysicalSize> outer, std::optional<PhysicalSize> inner,
              double width, double height) {
  const double s = area.scale;
  double chrome_width = default_chrome_width;
  double chrome_height = default_chrome_height;
  if (outer && inner) {
    chrome_width = std::max(0.0, outer->width - inner->width) / s;
    chrome_height = std::max(0.0, outer->height - inner->height) / s;
  }
  Placement out{};
  out.width = limited(width, area.width / s - chrome_width);
  out.height = limited(height, area.height / s - chrome_height);
  out.x = centred(area.x, area.width, s, chrome_width, out.width);
  out.y = centred(area.y, area.height, s, chrome_height, out.height);
  return out;
}

}  // namespace quilo::signin
