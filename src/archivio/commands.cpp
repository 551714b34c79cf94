/*
 * Reports the archive's state and carries out its switches and its removal. Most of the state is
 * kept on disk: marker files stand for the sync and local settings, and status reads them back by
 * their mere presence. The switches change their marker first and then stop the engine, while
 * remove stops the engine before it deletes anything.
 */
#include "archivio/commands.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

#include "archivio/build_settings.hpp"
#include "archivio/state.hpp"
#include "archivio/text.hpp"

namespace quilo::archivio {

namespace fs = std::filesystem;

void to_json(OrderedJson& out, const Status& status) {
  out = OrderedJson::object();
  out["supported"] = status.supported;
  // Null when no engine is installed; outdated then stays false.
  out["version"] = status.version ? OrderedJson(*status.version) : OrderedJson(nullptr);
  out["outdated"] = status.outdated;
  out["modelsReady"] = status.models_ready;
  out["running"] = status.running;
  out["audioReady"] = status.audio_ready;
  out["ramGb"] = status.ram_gb;
  out["localReady"] = status.local_ready;
  out["localOn"] = status.local_on;
  out["syncOn"] = status.sync_on;
}

namespace {

// One version part as an unsigned 32-bit number; anything unreadable is 0.
std::uint32_t version_part(std::string_view part) {
  // std::from_chars accepts no leading plus sign, so one is taken off here.
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // The whole part has to be digits: "2-beta" stops early and 4294967296 overflows, and both count
  // as 0.
  if (error != std::errc() || end != part.data() + part.size()) return 0;
  return value;
}

// models/ready lists one file name per line, and each named file must exist. A missing listing
// means not ready; a listing with blank lines alone means ready.
bool models_ready(const fs::path& root) {
  auto listing = read_text(root / "models" / "ready");
  if (!listing) return false;
  std::string_view rest = *listing;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    auto line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Drops the carriage return of a CRLF ending. A last line without a newline is taken as it
    // stands.
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (!is_file(root / "models" / std::string(line))) return false;
  }
  return true;
}

// The content does not matter, since the markers are tested with is_file. The parent folder must
// already exist.
Result<void> write_empty(const fs::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return fail(std::string(std::strerror(errno)));
  return {};
}

}  // namespace

bool outdated(std::string_view version) {
  auto text = trim(version);
  std::string_view rest = text;
  auto first_end = rest.find('.');
  auto first = version_part(rest.substr(0, first_end));
  std::uint32_t second = 0;
  if (first_end != std::string_view::npos) {
    rest = rest.substr(first_end + 1);
    second = version_part(rest.substr(0, rest.find('.')));
  }
  // Compares the first two parts with 0.2 and ignores the rest: "0.1.9" gives 0 and 1, so it is
  // outdated; "1" gives 1 and 0, so it is not.
  return first == 0 && second < 2;
}

Result<Status> status(const shell::ShellHandle& shell, Vavezoru& state) {
  auto folder = root(shell);
  if (!folder) return fail(folder.error());
  Status out;
  if (auto engine = installed(*folder)) {
    out.version = engine->version;
    out.outdated = outdated(engine->version);
  }
  out.models_ready = models_ready(*folder);
  out.running = alive(state);
  out.audio_ready = archivio::audio_ready(*folder);
  out.ram_gb = archivio::ram_gb();
  out.local_ready = local_model(*folder).has_value();
  // The marker counts only while the model is there, so one left behind after the model has gone
  // reads as off.
  out.local_on = out.local_ready && is_file(*folder / "local" / "on");
  out.sync_on = is_file(*folder / "data" / "sync-on");
  out.supported = platform_key().has_value();
  return out;
}

Result<void> use_sync(const shell::ShellHandle& shell, Vavezoru& state, bool on) {
  auto folder = root(shell);
  if (!folder) return fail(folder.error());
  auto data = *folder / "data";
  if (on) {
    std::error_code error;
    fs::create_directories(data, error);
    if (error) return fail(error.message());
    if (auto written = write_empty(data / "sync-on"); !written) return written;
  } else {
    std::error_code ignored;
    fs::remove(data / "sync-on", ignored);
  }
  stop_engine(state);
  return {};
}

Result<void> use_local(const shell::ShellHandle& shell, Vavezoru& state, bool on) {
  auto folder = root(shell);
  if (!folder) return fail(folder.error());
  auto marker = *folder / "local" / "on";
  if (on) {
    // Checked before the marker is touched, so a refusal changes nothing and leaves the engine
    // running.
    if (!local_model(*folder)) return fail("Il modello sul computer non è scaricato");
    if (auto written = write_empty(marker); !written) return written;
  } else {
    std::error_code ignored;
    fs::remove(marker, ignored);
  }
  stop_engine(state);
  return {};
}

void stop(Vavezoru& state) { stop_engine(state); }

Result<void> remove(const shell::ShellHandle& shell, Vavezoru& state, bool data) {
  // Comes before the folder lookup, so the engine is stopped even when the lookup fails.
  stop_engine(state);
  auto folder = root(shell);
  if (!folder) return fail(folder.error());
  std::vector<const char*> doomed = {"engine", "models", "audio"};
  if (data) {
    doomed.push_back("data");
    doomed.push_back("anon");
  }
  for (const char* name : doomed) {
    // Deletion is best effort: a folder that cannot be removed does not keep the next ones from
    // being tried, and the caller still gets success.
    std::error_code ignored;
    fs::remove_all(*folder / name, ignored);
  }
  return {};
}

}  // namespace quilo::archivio
