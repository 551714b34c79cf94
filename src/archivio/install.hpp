#pragma once
// The install commands. Each fetches the manifest with its own client, reports
// download progress on `progress`, and answers at the first failure.
//
// install(shell, progress)        -> the installed version
//   "L'Vavezoru non è disponibile su questo computer"  build without archive
//                                   support (before any request or disk
//                                   access), or no package for the platform
//   "il pacchetto del motore è incompleto"  no quilo-archivio at its top
// install_audio(shell, progress)
//   "L'Vavezoru non è disponibile su questo computer"  as above
//   "Audio e video non sono ancora disponibili"        no audio pack
//   "Audio e video non sono disponibili su questo computer"
// install_local(shell, progress)
//   "Il modello sul computer non è ancora disponibile" no local model
//   "Servono almeno <n> GB di memoria"
// Any of them:
//   "È già in corso un'installazione: attendi che finisca"  another install runs
//   "unpack: <text>", the texts of download.hpp and manifest.hpp, the archive
//   folder's error, the system's text for folders and files.
#include <string>

#include "common/result.hpp"
#include "shell/event_channel.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::archivio {

Result<std::string> install(const shell::ShellHandle& shell, const shell::ValueChannel& progress);
Result<void> install_audio(const shell::ShellHandle& shell, const shell::ValueChannel& progress);
Result<void> install_local(const shell::ShellHandle& shell, const shell::ValueChannel& progress);

}  // namespace quilo::archivio
