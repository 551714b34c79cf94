#pragma once
// The filters between the review browser's DevTools events and the front end.
// The browser's network events never reach the front end themselves: only the
// synthetic "Network.failed" made here does.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace quilo::iterate {

// Request id -> address without query and fragment, for the page's http(s)
// requests still under way. Emptied when it holds more than 500 entries and
// one more is to be added.
struct RequestTable {
  std::mutex mutex;
  std::map<std::string, std::string> addresses;
};

// Turns a failed load, or a response with an HTTP status of 400 or more, into
// {"method":"Network.failed","params":{"error":..,"status":..,"url":..}};
// remembers and forgets requests on the way. Never fails.
std::optional<Json> failed_request(const Json& event, RequestTable& requests);

// Whether the browser's event goes to the front end unchanged: "closed", a
// top-frame "Page.frameNavigated", the overlay's "Runtime.bindingCalled", every
// "Runtime.exceptionThrown", console errors, and the detach of the review's
// own page session.
bool forwarded(const Json& event, std::string_view page_session);

// The address before its first '?' or '#', taken from the text as it is.
std::string bare(std::string_view address);

// The "targetId" of every entry of "Target.getTargets"' "targetInfos" whose
// "type" is "page", in order; entries without a text id are skipped.
std::vector<std::string> page_targets(const Json& target_infos);

}  // namespace quilo::iterate
