#include "shell/gtk/deep_link.hpp"

#include <glib.h>

namespace quilo::shell::gtk {

std::vector<std::string> scheme_urls(const std::vector<std::string>& args,
                                     const std::vector<std::string>& schemes) {
  std::vector<std::string> urls;
  for (const auto& arg : args) {
    // A link is text: an argument with bytes that are not UTF-8 is no link of
    // ours, and handing it on would put it in an event the pages must parse.
    if (g_utf8_validate_len(arg.data(), arg.size(), nullptr) == FALSE) continue;
    const auto colon = arg.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    const std::string scheme = arg.substr(0, colon);
    for (const auto& wanted : schemes) {
      if (!wanted.empty() && g_ascii_strcasecmp(scheme.c_str(), wanted.c_str()) == 0) {
        urls.push_back(arg);
        break;
      }
    }
  }
  return urls;
}

}  // namespace quilo::shell::gtk
