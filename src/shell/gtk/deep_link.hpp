#pragma once
// Launch links. On Linux a URL of the app's scheme arrives as a launch
// argument: the first launch keeps its URLs for `plugin:deep-link|get_current`,
// a second launch hands them to the running instance, which sends the global
// event "deep-link://new-url" with the list of URLs.
#include <string>
#include <string_view>
#include <vector>

namespace quilo::shell::gtk {

inline constexpr std::string_view deep_link_event = "deep-link://new-url";

// The arguments that are URLs of one of `schemes` ("<scheme>:..."; the scheme
// compared without regard to letter case, as URL schemes are), in order.
std::vector<std::string> scheme_urls(const std::vector<std::string>& args,
                                     const std::vector<std::string>& schemes);

}  // namespace quilo::shell::gtk
