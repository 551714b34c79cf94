#pragma once
// The archive's commands that run inside the dispatcher call.
//
// status(shell, state)          -> Status; the archive folder's error text.
// use_sync(shell, state, on)    -> on: creates data/ and writes data/sync-on
//                                  (the file-system error's text on failure,
//                                  the engine then keeps running); off: deletes
//                                  the marker. Then stops the engine.
// use_local(shell, state, on)   -> on without a downloaded local model:
//                                  "Il modello sul computer non è scaricato",
//                                  nothing changes. On: writes local/on; off:
//                                  deletes it. Then stops the engine.
// stop(state)                   -> kills the recorded engine; never fails.
// remove(shell, state, data)    -> stops the engine first, then deletes engine/,
//                                  models/, audio/ and, with `data`, data/ and
//                                  anon/ (conversation maps hold real names and
//                                  contacts in clear). Missing folders are fine.
#include <cstdint>
#include <optional>
#include <string>

#include "archivio/vavezoru.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::archivio {

struct Status {
  bool supported = false;
  std::optional<std::string> version;
  bool outdated = false;
  bool models_ready = false;
  bool running = false;
  bool audio_ready = false;
  std::uint64_t ram_gb = 0;
  bool local_ready = false;
  bool local_on = false;
  bool sync_on = false;
};
void to_json(OrderedJson& out, const Status& status);

// "0.1.9" and "abc" are outdated; "0.2" and "1.0.0" are not.
bool outdated(std::string_view version);

Result<Status> status(const shell::ShellHandle& shell, Vavezoru& state);
Result<void> use_sync(const shell::ShellHandle& shell, Vavezoru& state, bool on);
Result<void> use_local(const shell::ShellHandle& shell, Vavezoru& state, bool on);
void stop(Vavezoru& state);
Result<void> remove(const shell::ShellHandle& shell, Vavezoru& state, bool data);

}  // namespace quilo::archivio
