#pragma once
// The file-system plug-in: what the JSON stores and the call recorder use.
// Every path is given as `path` (absolute) or as a relative path with
// `baseDir` ("AppData", "AppConfig", "AppLocalData", "AppCache", "AppLog",
// "Download"); it is normalised before the scope test, and NUL bytes and ".."
// parts are refused. Reads are admitted by the command's scope or the shell's
// file-system scope (per-app folders, folders picked this run); writes only by
// the writing scope ("$APPDATA/stores", "$APPDATA/calls" and below). Files made
// under "$APPDATA/stores" are 0600 in 0700 folders: they may hold tokens when
// no secret service runs.
//
// Commands ("plugin:fs|<command>"), JSON arguments unless said:
//   exists {path, baseDir?} -> bool
//   stat / lstat {path, baseDir?} -> {isFile, isDirectory, isSymlink, size, mtime}
//   read_dir {path, baseDir?} -> [{name, isFile, isDirectory, isSymlink}] by name
//   read_text_file {path, baseDir?} -> text (UTF-8; invalid bytes become U+FFFD)
//   read_file {path, baseDir?} -> raw bytes
//   mkdir {path, baseDir?, recursive?} -> null
//   create {path, baseDir?} -> null (an empty file; an existing one is emptied)
//   write_text_file {path, baseDir?, data, append?, create? (default true), createNew?} -> null
//   write_file: raw bytes; headers x-path (percent-encoded), x-base-dir,
//     x-append, x-create ("false" to refuse a missing file), x-create-new -> null
//   rename {oldPath, newPath, baseDir?} -> null
//   remove {path, baseDir?, recursive?} -> null
//   open {path, baseDir?, read?, write?, append?, truncate?, create?, createNew?} -> {rid}
//   seek {rid, offset, whence: "start" | "current" | "end"} -> new offset
//   read {rid, len} -> raw bytes (fewer than len at the end; none past it)
//   fstat {rid} -> as stat
// and "plugin:resources|close" {rid} closes a handle from open.
//
// Errors: "path not allowed on the configured scope: <path>"; the path texts of
// normalise_page_path; "unknown baseDir <name>"; "baseDir needs a relative path: <path>";
// "no open file with rid <n>"; "<operation> <path>: <system reason>" for
// failures of the system call (e.g. "read_text_file /x/a.json: No such file or directory").
namespace quilo::shell {

void register_fs_plugin();

}  // namespace quilo::shell
