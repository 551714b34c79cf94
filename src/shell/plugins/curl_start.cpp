/*
 * Runs curl_global_init a single time and returns its stored outcome; concurrent first callers
 * wait for it.
 */
#include "shell/plugins/curl_start.hpp"

#include <curl/curl.h>

#include <mutex>

namespace quilo::shell {

bool curl_started() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] { started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return started;
}

}  // namespace quilo::shell
