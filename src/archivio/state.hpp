#pragma once
// The archive folder and the queries every archive command uses.
//
// root(shell)            -> app data/"archivio"; fails with the shell's text
//                           when the application data folder is unknown.
// installed(root)        -> {version, engine folder} when engine/current names a
//                           version whose "quilo-archivio" is a file.
// endpoint(state)        -> {port, token}; "Il motore dell'Vavezoru è spento"
//                           when no engine is recorded.
// alive(state)           -> whether the recorded engine still runs; drops the
//                           record of an engine that ended.
// ram_gb()               -> installed memory in whole GiB: the online blocks of
//                           /sys/devices/system/memory, else sysinfo; 0 unknown.
// online_memory_bytes(folder) -> block size times online blocks of a sysfs
//                           memory folder; nothing when it cannot be read.
// audio_ready(root)      -> audio/ready names a model present in models/ and
//                           audio/whisper-cli is a file.
// local_model(root)      -> the bare file name from local/ready when that model
//                           is a file in models/.
// stop_engine(state)     -> takes the record out, kills and reaps the engine.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "archivio/vavezoru.hpp"
#include "common/result.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::archivio {

inline constexpr const char* engine_off_text = "Il motore dell'Vavezoru è spento";

struct Installed {
  std::string version;
  std::filesystem::path folder;
};

struct Endpoint {
  std::uint16_t port = 0;
  std::string token;
};

Result<std::filesystem::path> root(const shell::ShellHandle& shell);
std::optional<Installed> installed(const std::filesystem::path& root);
Result<Endpoint> endpoint(Vavezoru& state);
bool alive(Vavezoru& state);
std::uint64_t ram_gb();
std::optional<std::uint64_t> online_memory_bytes(const std::filesystem::path& memory);
bool audio_ready(const std::filesystem::path& root);
std::optional<std::string> local_model(const std::filesystem::path& root);
void stop_engine(Vavezoru& state);

// Small file helpers shared by the archive's code.
std::optional<std::string> read_text(
    const std::filesystem::path& file);           // nothing when unreadable or not UTF-8
bool is_file(const std::filesystem::path& path);  // links followed, never throws

}  // namespace quilo::archivio
