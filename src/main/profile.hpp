#pragma once
// The application profile: a named webview data store for the call window.
// No profile is configured, so `app_profile` answers null; the record and its
// form exist so a profile can be answered when one is.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/json.hpp"

namespace quilo::app {

struct Profile {
  std::string name;
  std::array<std::uint8_t, 16> store{};
};

inline void to_json(OrderedJson& out, const Profile& profile) {
  out = OrderedJson::object();
  out["name"] = profile.name;
  out["store"] = profile.store;
}

inline std::optional<Profile> app_profile() { return std::nullopt; }

}  // namespace quilo::app
