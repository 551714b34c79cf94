/*
 * Answers questions about the archive folder from small marker files. engine/current, audio/ready
 * and local/ready each hold one name, which is trimmed and then checked against the files it
 * stands for, so a marker without its files counts as nothing installed. The functions that take
 * the Vavezoru state read or clear its `running` record and hold `mutex` for their whole body.
 */
#include "archivio/state.hpp"

#include <sys/sysinfo.h>

#include <fstream>
#include <iterator>

#include "archivio/engine_process.hpp"
#include "archivio/text.hpp"

namespace quilo::archivio {

namespace fs = std::filesystem;

Result<fs::path> root(const shell::ShellHandle& shell) {
  const auto& data = shell.folders().app_data;
  if (data.empty()) return fail("the application data folder is unknown");
  return data / "archivio";
}

std::optional<std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !valid_utf8(content)) return std::nullopt;
  return content;
}

bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

std::optional<Installed> installed(const fs::path& root) {
  auto current = read_text(root / "engine" / "current");
  if (!current) return std::nullopt;
  auto version = trim(*current);
  // A version that is not one plain folder name would point outside engine/.
  if (version.empty() || version == "." || version == ".." || version.find('/') != std::string::npos) {
    return std::nullopt;
  }
  auto folder = root / "engine" / version;
  // A version folder without the program counts as not installed: "1.2.0\n" in engine/current
  // needs engine/1.2.0/quilo-archivio to be a file.
  if (!is_file(folder / "quilo-archivio")) return std::nullopt;
  return Installed{version, folder};
}

// Copies port and token under the lock, so the caller can use them without holding it. The record
// is not checked against the process; alive() does that.
Result<Endpoint> endpoint(Vavezoru& state) {
  std::lock_guard lock(state.mutex);
  if (!state.running) return fail(engine_off_text);
  return Endpoint{state.running->port, state.running->token};
}

bool alive(Vavezoru& state) {
  std::lock_guard lock(state.mutex);
  if (!state.running) return false;
  if (state.running->child && state.running->child->running()) return true;
  // Once the record is dropped, endpoint() fails with the engine-off text instead of handing out a
  // dead port.
  state.running.reset();
  return false;
}

std::optional<std::uint64_t> online_memory_bytes(const fs::path& memory) {
  auto block_text = read_text(memory / "block_size_bytes");
  if (!block_text) return std::nullopt;
  std::uint64_t block = 0;
  try {
    // The block size is hexadecimal without a prefix: "8000000" is 134217728 bytes, or 128 MiB.
    // stoull throws on text without digits and on overflow, and both end as "unknown".
    block = std::stoull(trim(*block_text), nullptr, 16);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::uint64_t blocks = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(memory, error)) {
    const auto name = entry.path().filename().string();
    // Keeps names such as "memory0" and passes over a bare "memory", which is 6 characters long.
    if (!name.starts_with("memory") || name.size() == 6) continue;
    auto online = read_text(entry.path() / "online");
    if (online && trim(*online) == "1") ++blocks;
  }
  if (error || block == 0 || blocks == 0) return std::nullopt;
  // With 128 MiB blocks, 192 online ones give 24 GiB, which ram_gb() shifts down to 24.
  return blocks * block;
}

std::uint64_t ram_gb() {
  // sysinfo() counts what the kernel can use, a GiB or so under what is
  // installed (23 on a 24 GiB machine); the online memory blocks add up to
  // the installed size.
  if (auto installed = online_memory_bytes("/sys/devices/system/memory")) return *installed >> 30;
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  // totalram counts units of mem_unit bytes, so it is widened before the product; the shift rounds
  // down to whole GiB.
  return (static_cast<std::uint64_t>(info.totalram) * info.mem_unit) >> 30;
}

bool audio_ready(const fs::path& root) {
  auto model = read_text(root / "audio" / "ready");
  if (!model) return false;
  auto name = trim(*model);
  return !name.empty() && is_file(root / "audio" / "whisper-cli") && is_file(root / "models" / name);
}

std::optional<std::string> local_model(const fs::path& root) {
  auto model = read_text(root / "local" / "ready");
  if (!model) return std::nullopt;
  auto name = trim(*model);
  if (name.empty() || !is_file(root / "models" / name)) return std::nullopt;
  return name;
}

void stop_engine(Vavezoru& state) {
  std::lock_guard lock(state.mutex);
  if (!state.running) return;
  // The kill comes before the reset because the record holds the pointer to the child.
  if (state.running->child) state.running->child->kill_and_wait();
  state.running.reset();
}

}  // namespace quilo::archivio
