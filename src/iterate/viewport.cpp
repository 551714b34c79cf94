/*
 * Sets the page's layout width over the browser's debugging session, and captures the page as a
 * PNG. viewport clears any earlier metrics override, measures the page, resizes the window, waits
 * for the width to settle and lets fit decide whether a new override is needed. That order
 * matters, since a measurement would otherwise show the old override or a window still changing.
 * Failures of the window calls are dropped, while failed measurements and overrides are returned
 * as errors.
 */
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>

#include "iterate/iterate.hpp"

namespace quilo::iterate {

namespace {

using namespace std::chrono_literals;
using PageSize = std::array<double, 3>;  // inner width, inner height, outer width

constexpr std::uint32_t ordinary_width = 1440;

// returnByValue puts the array itself in the reply instead of a handle to it. A failed call is an
// error, but numbers that cannot be read stay 0, which fit takes as an unknown width.
Result<PageSize> page_size(browser::Session& session) {
  auto answer = session.send(
      "Runtime.evaluate",
      Json{{"expression", "[innerWidth, innerHeight, outerWidth]"}, {"returnByValue", true}}, true);
  if (!answer) return fail(answer.error());
  PageSize size{0, 0, 0};
  const Json value = answer->is_object() && answer->contains("result") && (*answer)["result"].is_object()
                         ? (*answer)["result"].value("value", Json())
                         : Json();
  if (value.is_array()) {
    for (std::size_t i = 0; i < 3 && i < value.size(); ++i) {
      if (value[i].is_number()) size[i] = value[i].get<double>();
    }
  }
  return size;
}

Json window_bounds(browser::Session& session, const Json& window_id) {
  auto answer = session.send("Browser.getWindowBounds", Json{{"windowId", window_id}}, false);
  if (!answer || !answer->is_object() || !answer->contains("bounds")) return Json();
  return (*answer)["bounds"];
}

// Resizes the review window to `width`; a browser that cannot report or move
// its window leaves it as it is.
void resize(browser::Session& session, std::uint32_t width) {
  auto window = session.send("Browser.getWindowForTarget", Json::object(), true);
  if (!window || !window->is_object()) return;
  const Json window_id = window->value("windowId", Json());
  const Json state = window->contains("bounds") && (*window)["bounds"].is_object()
                         ? (*window)["bounds"].value("windowState", Json())
                         : Json();
  // The protocol does not accept a size for a maximized, minimized or fullscreen window, so the
  // state is made normal first. A missing state is null and also takes this path. After 20 checks
  // of 100 ms the resize is tried anyway.
  if (state != "normal") {
    (void)session.send("Browser.setWindowBounds",
                       Json{{"bounds", {{"windowState", "normal"}}}, {"windowId", window_id}}, false);
    for (int check = 0; check < 20; ++check) {
      std::this_thread::sleep_for(100ms);
      const Json bounds = window_bounds(session, window_id);
      if (bounds.is_object() && bounds.value("windowState", Json()) == "normal") break;
    }
  }
  (void)session.send("Browser.setWindowBounds", Json{{"bounds", {{"width", width}}}, {"windowId", window_id}},
                     false);
  std::this_thread::sleep_for(150ms);
  const Json bounds = window_bounds(session, window_id);
  if (!bounds.is_object()) return;
  const Json read_width = bounds.value("width", Json(0));
  const double got = read_width.is_number() ? read_width.get<double>() : 0;
  if (std::fabs(got - width) <= 1) return;
  Json retry{{"width", width}};
  // The second try sends the whole rectangle, with the position and height just read, instead of
  // the width alone.
  for (const char* key : {"left", "top", "height"}) retry[key] = bounds.value(key, Json());
  (void)session.send("Browser.setWindowBounds", Json{{"bounds", retry}, {"windowId", window_id}}, false);
  std::this_thread::sleep_for(150ms);
}

}  // namespace

Result<void> viewport(std::uint32_t width, bool mobile) {
  auto found = current();
  if (!found) return fail(found.error());
  auto& session = **found;
  if (auto cleared = session.send("Emulation.clearDeviceMetricsOverride", Json::object(), true); !cleared) {
    return fail(cleared.error());
  }
  auto size = page_size(session);
  if (!size) return fail(size.error());
  std::uint32_t window_width = ordinary_width;
  if (width != 0) {
    // The window's frame is added to the wanted width: outer 1456 and inner 1440 give 16, so a
    // wanted 390 asks for a window of 406. The min keeps the sum within 32 bits.
    const double chrome = std::max(0.0, (*size)[2] - (*size)[0]);
    window_width = width + static_cast<std::uint32_t>(std::min(chrome, 4294967295.0 - width));
  }
  resize(session, window_width);
  // Width 0 means the ordinary window: the override is already cleared, and mobile has no effect.
  if (width == 0) return {};

  size = page_size(session);
  if (!size) return fail(size.error());
  // Two equal readings 100 ms apart count as settled; after 10 checks the last reading is used as
  // it is.
  for (int check = 0; check < 10; ++check) {
    std::this_thread::sleep_for(100ms);
    auto again = page_size(session);
    if (!again) return fail(again.error());
    const bool settled = *again == *size;
    size = again;
    if (settled) break;
  }
  // If the window stops at an inner width of 500, a wanted 390 is still missed and fit supplies an
  // override of 390.
  if (auto override_params = fit(width, mobile, (*size)[0])) {
    if (auto set = session.send("Emulation.setDeviceMetricsOverride", *override_params, true); !set) {
      return fail(set.error());
    }
  }
  return {};
}

Result<std::string> screenshot(const std::optional<Clip>& clip) {
  auto session = current();
  if (!session) return fail(session.error());
  Json params{{"format", "png"}};
  if (clip) {
    if (clip->width < 1 || clip->height < 1) return fail("Nothing to capture there.");
    params["clip"] =
        Json{{"height", clip->height}, {"scale", 1}, {"width", clip->width}, {"x", clip->x}, {"y", clip->y}};
  }
  auto answer = (*session)->send("Page.captureScreenshot", params, true);
  if (!answer) return fail(answer.error());
  // The data is base64 text by the protocol and is passed on undecoded.
  if (answer->is_object() && answer->contains("data") && (*answer)["data"].is_string()) {
    return (*answer)["data"].get<std::string>();
  }
  return fail("The browser returned no image.");
}

}  // namespace quilo::iterate
