#pragma once
// The review browser's per-site profile folder and the browser's launch.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "process/child.hpp"

namespace quilo::browser {

// The preferences text to write so that page translation is off, or nothing
// when the file is to be left alone (not JSON, not an object, or already off).
// `existing` is the file's text, nothing when the file does not exist. The
// result is compact JSON with every object's keys in byte order.
std::optional<std::string> translate_off(const std::optional<std::string>& existing);

// Creates the profile folder and its missing parents, each new one 0700 (the
// profile holds the reviewer's cookies).
// Error: "Can't prepare the browser profile: <system error>".
Result<void> create_profile(const std::filesystem::path& profile);

// Creates the profile, turns translation off in "Default/Preferences" (a file
// that cannot be read as UTF-8 is left alone; write failures are ignored) and
// starts the browser with "--user-data-dir=<profile>", "--no-first-run",
// "--no-default-browser-check", `extra`, `start_address`; standard streams
// null, no process group of its own.
// Errors: "Can't prepare the browser profile: <system error>",
//         "Couldn't start the browser: <system error>".
Result<process::Child> launch(const std::filesystem::path& executable, const std::filesystem::path& profile,
                              const std::vector<std::string>& extra, std::string_view start_address);

}  // namespace quilo::browser
