#pragma once
// The generated asset table: two perfect-hash maps (files, and pages to their
// inline-script hashes) and the global list of script hashes. The build tool
// in tools/ writes the data; this header is the shape both sides agree on.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/asset_hash.hpp"

namespace quilo::shell::assets {

struct FileEntry {
  std::string_view path;        // "/index.html", "/_app/version.json"
  std::string_view compressed;  // Brotli
  std::size_t size;             // decompressed length, to check the entry is whole
};

struct PageEntry {
  std::string_view path;
  std::span<const std::string_view> hashes;  // the page's inline scripts, in page order
};

template <class Entry>
struct PerfectMap {
  std::uint64_t key;
  std::span<const Displacement> displacements;
  std::span<const Entry> entries;

  // One hash and one comparison; nothing when the path is not in the map.
  const Entry* find(std::string_view path) const {
    if (entries.empty() || displacements.empty()) return nullptr;
    const Entry& e = entries[slot_of(path_hashes(key, path), displacements, entries.size())];
    return e.path == path ? &e : nullptr;
  }
};

struct AssetTable {
  PerfectMap<FileEntry> files;
  PerfectMap<PageEntry> pages;
  std::span<const std::string_view> script_hashes;  // every "/_app/immutable/**.js"
  std::string_view bridge_script;
  std::string_view opener_script;
  std::string_view call_bridge_script;  // the call window's bridge when a browser hosts it
};

// The table of this build (generated source).
const AssetTable& embedded_table();

// Get(path) of the table: the decompressed file, or nothing for a missing or damaged entry.
std::optional<std::string> decompressed(const AssetTable& table, std::string_view path);

// Hashes(page path): the global list followed by the page's own (empty for a non-page).
std::vector<std::string_view> page_script_hashes(const AssetTable& table, std::string_view page_path);

struct Served;
// serve() over any table; the app uses the embedded one.
std::optional<Served> serve_from(const AssetTable& table, std::string_view request_path);

}  // namespace quilo::shell::assets
