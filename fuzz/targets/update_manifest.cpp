// The updater's manifest reader on any text: it either offers an update that
// is newer than this build, for this platform, signed and with a web address,
// or answers nothing newer, or fails with one of the manifest's own errors.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "common/json.hpp"
#include "shell/plugins/updater_plugin.hpp"
#include "split.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quilo::fuzz::check;
  using namespace quilo::shell;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const auto current = quilo::fuzz::next_piece(rest);
  const auto text = rest;
  const auto read = read_update_manifest(text, current);
  if (!read) {
    constexpr std::string_view known[] = {
        "the update manifest is not valid JSON",   "the update manifest has no valid version",
        "the update manifest has no entry for ",   "the update for linux-x86_64 is not signed",
        "the update's signature cannot be read: ",
    };
    bool one_of_them = false;
    for (auto start : known) one_of_them = one_of_them || read.error().starts_with(start);
    check(one_of_them, "a refusal is one of the manifest's errors");
    return 0;
  }
  const auto manifest = quilo::Json::parse(text, nullptr, false);
  check(!manifest.is_discarded() && manifest.is_object(), "only a JSON object is read");
  const auto version = manifest["version"].get<std::string>();
  const auto order = compare_versions(version, current);
  check(order.has_value(), "an answer means both versions were understood");
  if (!*read) {
    check(*order <= 0, "nothing is offered only when the manifest is not newer");
    return 0;
  }
  const auto& offer = **read;
  check(*order > 0, "an offer is newer than this build");
  check(offer.version == version, "the offer carries the manifest's version");
  check(offer.url.starts_with("https://") || offer.url.starts_with("http://"), "the offer is a web address");
  check(manifest["platforms"]["linux-x86_64"]["url"] == offer.url, "the address is this platform's");
  return 0;
}
