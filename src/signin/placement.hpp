#pragma once
// Where a sign-in window goes: never larger than asked, shrunk to the work
// area of a small screen, centred in the work area of the monitor showing
// the main window. Toolkit-free arithmetic; the GTK side supplies the
// monitor and applies the result.
//
// fit(monitor, chrome, width, height):
//   chrome   outer minus inner size in physical pixels when both are known
//            (negative parts count as 0); else 16 × 48 logical
//   inner    w = min(width, W / s - chrome w), h likewise (a second value
//            that is not a number leaves the wanted one)
//   position x = x0 + floor(max(0, W - round(s × (chrome w + w))) / 2),
//            y likewise; the rounding is half away from zero, saturated to
//            the signed 32-bit range
#include <cstdint>
#include <optional>

namespace quilo::signin {

struct WorkArea {
  std::int32_t x;  // physical pixels
  std::int32_t y;
  std::uint32_t width;  // physical pixels
  std::uint32_t height;
  double scale;
};

struct PhysicalSize {
  double width;
  double height;
};

struct Placement {
  double width;  // inner size, logical pixels
  double height;
  std::int32_t x;  // top-left corner, physical pixels
  std::int32_t y;
};

Placement fit(const WorkArea& area, std::optional<PhysicalSize> outer, std::optional<PhysicalSize> inner,
              double width, double height);

}  // namespace quilo::signin
