/*
 * Extracts a gzip-compressed tar held in memory by moving entries from a libarchive reader to a
 * libarchive disk writer. Type, path, hard link target and permissions are checked or rewritten
 * before an entry's header reaches the writer; its data blocks follow. An entry refused by these
 * checks is skipped and the loop goes on, while a failure on either side ends the extraction and
 * leaves in the folder what was already written.
 */
#include "archivio/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <string>

#include "common/owned.hpp"

namespace quilo::archivio {

namespace fs = std::filesystem;

namespace {

// A path inside the target: relative, without "..", not empty once "." parts go.
std::optional<std::string> inside(const char* path) {
  if (path == nullptr) return std::nullopt;
  fs::path relative(path);
  if (relative.is_absolute()) return std::nullopt;
  fs::path clean;
  // "./bin//tool" becomes "bin/tool", and "./" ends up empty and is refused. "a/../b" is refused
  // too, although it would stay inside.
  for (const auto& part : relative) {
    if (part == "..") return std::nullopt;
    if (part.empty() || part == ".") continue;
    clean /= part;
  }
  if (clean.empty()) return std::nullopt;
  return clean.string();
}

std::string failure(archive* a) {
  const char* text = archive_error_string(a);
  return std::string("unpack: ") + (text ? text : "unknown error");
}

}  // namespace

Result<void> unpack(const Bytes& bytes, const fs::path& folder) {
  std::error_code error;
  // The target's own path may pass through links (a temporary folder); only
  // links inside it are refused, so extract below its resolved form.
  auto target = fs::canonical(folder, error);
  if (error) return fail("unpack: " + error.message());

  Owned<archive, archive_read_free> reader(archive_read_new());
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return fail(failure(reader.get()));

  Owned<archive, archive_write_free> writer(archive_write_disk_new());
  // No owner flag is passed, so owners are not restored. The flag that refuses absolute paths
  // cannot be added, because the entries are given absolute paths below the target.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT);

  archive_entry* entry = nullptr;
  while (true) {
    int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // libarchive's codes fall with severity, so this lets warnings through and stops at failures.
    if (rc < ARCHIVE_WARN) return fail(failure(reader.get()));

    auto type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) continue;  // devices, FIFOs, sockets
    auto path = inside(archive_entry_pathname(entry));
    // Skipping needs no draining: reading the next header passes over the data left unread.
    if (!path) continue;
    archive_entry_set_pathname(entry, (target / *path).c_str());
    if (const char* link = archive_entry_hardlink(entry)) {
      auto linked = inside(link);
      if (!linked) continue;
      // A tar names a hard link's target relative to the archive's root, so it is moved below the
      // target folder just like the entry's own path.
      archive_entry_set_hardlink(entry, (target / *linked).c_str());
    }
    // Keeps the sticky bit and the nine permission bits: 04755 becomes 0755.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 01777);

    rc = archive_write_header(writer.get(), entry);
    if (rc < ARCHIVE_WARN) return fail(failure(writer.get()));
    if (archive_entry_size(entry) > 0) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      while ((rc = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
        if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_OK)
          return fail(failure(writer.get()));
      }
      if (rc != ARCHIVE_EOF) return fail(failure(reader.get()));
    }
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) return fail(failure(writer.get()));
  }
  // The disk writer puts off some directory permissions and times until it is closed, so a failure
  // here counts as well.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return fail(failure(writer.get()));
  return {};
}

}  // namespace quilo::archivio
