// The review browser's DevTools messages as the review reads them: a run of
// messages through the request table and the filters towards the front end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "common/json.hpp"
#include "iterate/page_events.hpp"
#include "split.hpp"

// Splits the input into pieces, parses each as JSON and passes it first to the forwarding filter
// and then to the failure detector, checking the shape of what the detector returns. One request
// table is shared by the whole run, so what earlier messages leave in it can affect later ones.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quilo::Json;
  using quilo::fuzz::check;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  quilo::iterate::RequestTable requests;
  while (!rest.empty()) {
    const auto message = Json::parse(quilo::fuzz::next_piece(rest), nullptr, false);
    // With exceptions turned off, the parser marks malformed text as discarded. Skipping only that
    // piece lets the run go on with the table intact.
    if (message.is_discarded()) continue;
    (void)quilo::iterate::forwarded(message, "page-session");
    if (const auto failed = quilo::iterate::failed_request(message, requests)) {
      check((*failed)["method"] == "Network.failed", "only Network.failed is made");
      const auto& params = (*failed)["params"];
      check(params["url"].is_string(), "a failure names its address");
      const auto url = params["url"].get<std::string>();
      check(url.find_first_of("?#") == std::string::npos, "the address has no query or fragment");
      check(params["status"].is_number_unsigned(), "the status is a whole number");
      check(params["error"].is_string(), "the error is text");
    }
    check(requests.addresses.size() <= 501, "the request table stays bounded");
    // The type and key tests come first because indexing a const JSON value by a missing key is
    // undefined.
    if (message.is_object() && message.contains("result") && message["result"].is_object() &&
        message["result"].contains("targetInfos")) {
      for (const auto& id : quilo::iterate::page_targets(message["result"]["targetInfos"])) (void)id;
    }
  }
  return 0;
}
