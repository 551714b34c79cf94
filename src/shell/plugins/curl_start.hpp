#pragma once
// libcurl's global start (TLS library included), done once on the first
// transfer rather than at the app's start: most runs fetch nothing for a
// while, and the start costs time and memory. Safe from any thread.
namespace quilo::shell {

// Whether libcurl is ready; false when its start failed (then for good).
bool curl_started();

}  // namespace quilo::shell
