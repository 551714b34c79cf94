#pragma once
// Version quirks of WebKitGTK and GTK, each with why it is here and when it
// can go.
#include <webkit2/webkit2.h>

#include <array>
#include <string_view>

namespace quilo::shell::gtk::compat {

// Background throttling has no single switch in WebKitGTK 4.1 (2.50): it is a
// set of runtime features. Turning these off keeps timers, CSS animations and
// media running while the window is hidden, minimised or covered. Can go when
// the API gains a per-webview "background throttling" setting.
inline constexpr std::array<std::string_view, 3> throttling_features = {
    "HiddenPageDOMTimerThrottling",
    "HiddenPageCSSAnimationSuspension",
    "DOMTimersThrottling",
};

inline void disable_background_throttling(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view identifier = webkit_feature_get_identifier(feature);
    for (auto wanted : throttling_features) {
      if (identifier == wanted) webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

// WebKitGTK 4.1 still takes the website data folders on the data manager
// (the 6.0 API moved them to WebKitNetworkSession). Can go with a move to 6.0.
inline WebKitWebsiteDataManager* data_manager(const char* data_folder, const char* cache_folder) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  auto* manager =
      WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                               data_folder, "base-cache-directory", cache_folder, nullptr));
  G_GNUC_END_IGNORE_DEPRECATIONS
  return manager;
}

}  // namespace quilo::shell::gtk::compat
