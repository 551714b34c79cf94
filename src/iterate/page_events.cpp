/*
 * Sorts the browser's DevTools events into those the front end sees and those it does not.
 * failed_request follows watched requests by id through a shared table and makes one synthetic
 * event from a failure or an error status; forwarded judges all other events by name and a field
 * or two. Both read the JSON through small helpers that treat a missing or mistyped field as null,
 * so an event of unexpected shape is dropped and raises no exception.
 */
#include "iterate/page_events.hpp"

#include "iterate/web_url.hpp"

namespace quilo::iterate {

namespace {

// Bounds the table when requests never report an end.
constexpr std::size_t request_table_limit = 500;
constexpr std::string_view review_binding = "__quiloReview";

// Returns a shared null when the key is missing or the value is not an object, so lookups can be
// nested without checks between them. The reference points into `value`, which must outlive it.
const Json& member(const Json& value, const char* key) {
  static const Json none;
  if (!value.is_object()) return none;
  auto found = value.find(key);
  return found == value.end() ? none : *found;
}

std::string text_or_empty(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

bool is_text(const Json& value, std::string_view expected) {
  return value.is_string() && value.get_ref<const std::string&>() == expected;
}

// Status 0 stands for a load that failed without an HTTP error; an HTTP error has its status and
// an empty error text.
Json failure_event(std::string error, std::uint64_t status, std::string url) {
  return Json{{"method", "Network.failed"},
              {"params", Json{{"error", std::move(error)}, {"status", status}, {"url", std::move(url)}}}};
}

}  // namespace

// With neither mark present the search gives npos and the whole text is kept; "/a?b=1#c" becomes
// "/a".
std::string bare(std::string_view address) {
  return std::string(address.substr(0, address.find_first_of("?#")));
}

std::optional<Json> failed_request(const Json& event, RequestTable& requests) {
  const Json& method = member(event, "method");
  if (!method.is_string()) return std::nullopt;
  const auto& name = method.get_ref<const std::string&>();
  const Json& params = member(event, "params");
  const std::string id = text_or_empty(member(params, "requestId"));

  if (name == "Network.requestWillBeSent") {
    const std::string url = text_or_empty(member(member(params, "request"), "url"));
    // Requests to other hosts are never stored, which is also what keeps their failures silent
    // below.
    if (!watched_host(url)) return std::nullopt;
    std::lock_guard lock(requests.mutex);
    if (requests.addresses.size() > request_table_limit) requests.addresses.clear();
    // A redirect announces the same id again with its new address, so the entry is overwritten and
    // a later failure names the last address.
    requests.addresses[id] = bare(url);
    return std::nullopt;
  }
  if (name == "Network.loadingFinished") {
    std::lock_guard lock(requests.mutex);
    requests.addresses.erase(id);
    return std::nullopt;
  }
  if (name == "Network.loadingFailed") {
    std::optional<std::string> url;
    {
      // The lock covers only the table; the address is moved out so that the event can be built
      // without it.
      std::lock_guard lock(requests.mutex);
      if (auto found = requests.addresses.find(id); found != requests.addresses.end()) {
        url = std::move(found->second);
        requests.addresses.erase(found);
      }
    }
    if (!url) return std::nullopt;
    // Cancelled loads are not failures, for example when a navigation interrupts them. The entry
    // has already been removed by now.
    const Json& canceled = member(params, "canceled");
    if (canceled.is_boolean() && canceled.get<bool>()) return std::nullopt;
    const Json& error = member(params, "errorText");
    return failure_event(error.is_string() ? error.get<std::string>() : "failed", 0, std::move(*url));
  }
  // The table is left alone here, because the end of the load is still to be announced for this
  // id.
  if (name == "Network.responseReceived") {
    const Json& response = member(params, "response");
    const std::string url = text_or_empty(member(response, "url"));
    const Json& status = member(response, "status");
    // Only whole JSON numbers count: 404.0 is not an HTTP status here.
    const bool error_status = status.is_number_unsigned()  ? status.get<std::uint64_t>() >= 400
                              : status.is_number_integer() ? status.get<std::int64_t>() >= 400
                                                           : false;
    if (!error_status || !watched_host(url)) return std::nullopt;
    // The status is at least 400 here, so converting a signed number cannot wrap.
    return failure_event("", status.get<std::uint64_t>(), bare(url));
  }
  return std::nullopt;
}

bool forwarded(const Json& event, std::string_view page_session) {
  const Json& method = member(event, "method");
  if (!method.is_string()) return false;
  const auto& name = method.get_ref<const std::string&>();
  const Json& params = member(event, "params");
  if (name == "closed" || name == "Runtime.exceptionThrown") return true;
  if (name == "Page.frameNavigated") {
    const Json& frame = member(params, "frame");
    // Only frames inside another frame carry a parentId.
    return !(frame.is_object() && frame.contains("parentId"));
  }
  if (name == "Runtime.bindingCalled") return is_text(member(params, "name"), review_binding);
  if (name == "Runtime.consoleAPICalled") return is_text(member(params, "type"), "error");
  // Compared with the review's own page session, so other pages can be detached without the front
  // end taking the review for closed.
  if (name == "Target.detachedFromTarget") return is_text(member(params, "sessionId"), page_session);
  return false;
}

std::vector<std::string> page_targets(const Json& target_infos) {
  std::vector<std::string> ids;
  // Anything but an array counts as no pages.
  if (!target_infos.is_array()) return ids;
  for (const Json& info : target_infos) {
    if (is_text(member(info, "type"), "page") && member(info, "targetId").is_string()) {
      ids.push_back(member(info, "targetId").get<std::string>());
    }
  }
  return ids;
}

}  // namespace quilo::iterate
