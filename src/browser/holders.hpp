#pragma once
// Which process still holds a browser profile. The browser keeps the link
// "SingletonLock" in the profile, whose target reads "<host name>-<pid>".
// A lock left behind by a browser that ended can name a pid the system has
// since given to another program, so a pid only counts when the lock was made
// on this machine and the process is a browser started with this profile.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace quilo::browser {

// Whether a process with this id exists and may be signalled by this user.
bool alive(std::uint32_t pid);

// The pid of a lock target "<host>-<pid>" made on `this_host`; nothing for
// another host, or a text without a decimal (optional "+") 32-bit pid after
// its last "-".
std::optional<std::uint32_t> lock_pid(std::string_view target, std::string_view this_host);

// Whether the process's command line carries "--user-data-dir=<profile>".
bool runs_with_profile(std::uint32_t pid, const std::filesystem::path& profile);

// The live browser holding the profile: zero or one pid.
std::vector<std::uint32_t> holders(const std::filesystem::path& profile);

}  // namespace quilo::browser
