#pragma once
// Starting the installed engine and waiting for its ready line.
//
// start(shell, state, language, ready_limit) -> nothing when the engine runs
//   (already, or after this start). One start at a time (the start lock); a
//   second waits, then finds the engine alive.
//   "Il motore dell'Vavezoru non è installato"
//   "Il motore dell'Vavezoru non parte: <system text>"
//   "Il motore dell'Vavezoru non risponde: <last non-blank log line>" (or
//     "nessun dettaglio"): the output ended, or `ready_limit` passed, before a
//     ready line; the engine is killed
//   the archive folder's error, or the system's text for data/ and the log
//
// The engine gets QUILO_ARCHIVIO_TOKEN (a fresh token per start, memory only),
// a standard input that stays open until the record is dropped (the engine
// exits when it closes), standard error into data/engine.log (emptied at each
// start) and no other descriptor.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archivio/state.hpp"
#include "archivio/vavezoru.hpp"
#include "common/result.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::archivio {

inline constexpr std::chrono::seconds ready_limit{300};

Result<void> start(const shell::ShellHandle& shell, Vavezoru& state, std::string_view language,
                   std::chrono::milliseconds limit = ready_limit);

// The parts of a start, each with its own rule.
std::string make_token();  // 48 lowercase hex characters from 24 random bytes
std::vector<std::string> engine_arguments(const std::filesystem::path& root, const Installed& engine,
                                          std::string_view language);
// The port of a ready line ({"event":"ready","port":N}, N a whole number from
// 0 to 65535); nothing for any other line. A larger port is refused rather
// than cut to 16 bits, which would hand the token to another local service.
std::optional<std::uint16_t> ready_port(std::string_view line);
// The last non-blank line of the log, whole; "nessun dettaglio" when none.
std::string detail_line(std::string_view log);

}  // namespace quilo::archivio
