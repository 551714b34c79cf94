#pragma once
// Unpacking a verified package (gzip-compressed tar) into a folder.
//
// unpack(bytes, folder) -> "unpack: <extractor's text>"
//   - entries whose path is absolute or climbs with ".." are skipped, and so
//     are hard links to such paths;
//   - an entry that would reach outside through a link extracted before it
//     fails the extraction;
//   - permission bits and modification times are restored; owners never, and
//     setuid/setgid bits are dropped;
//   - devices, FIFOs and sockets are skipped;
//   - existing files are overwritten.
#include <filesystem>

#include "common/bytes.hpp"
#include "common/result.hpp"

namespace quilo::archivio {

Result<void> unpack(const Bytes& bytes, const std::filesystem::path& folder);

}  // namespace quilo::archivio
