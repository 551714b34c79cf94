/*
 * Carries out the project commands directly on the file system, keeping no state between calls. A
 * command that takes a project path first passes it through project_dir; those that also take a
 * relative path then check its form and where its symbolic links lead before touching the file.
 * File contents are read and written by POSIX helpers whose errors end up as text for the caller.
 * Listings are lenient and leave out files that cannot be read, whereas a command on a single file
 * reports its failure.
 */
#include "projects/projects.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "root/root.hpp"
#include "percent/percent.hpp"
#include "percent/utf8.hpp"
#include "projects/folder_name.hpp"
#include "projects/project_paths.hpp"
#include "projects/trash.hpp"

namespace quilo::projects {

namespace fs = std::filesystem;

namespace {

std::string os_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

std::string os_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

std::string as_text(const fs::path& path) { return percent::to_utf8_lossy(path.native()); }

// Compares with the lossy conversion: text it has to alter was not valid.
bool valid_utf8(const std::string& bytes) { return percent::to_utf8_lossy(bytes) == bytes; }

// Reads a whole file as UTF-8 text; nullopt with errno-style error otherwise.
struct ReadOutcome {
  std::optional<std::string> text;
  int error = 0;  // ENOENT for a missing file, EILSEQ for text that is not UTF-8
};

// Negative, so it cannot meet an errno value, which is positive.
constexpr int not_regular = -1;

ReadOutcome read_text(const fs::path& path) {
  // Opened without blocking and read only when regular: a named pipe would
  // hold the caller until some writer came.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {std::nullopt, errno};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // `info` starts zeroed, so a failed fstat is not taken for a folder and reports as not
    // regular.
    const int error = S_ISDIR(info.st_mode) ? EISDIR : not_regular;
    ::close(fd);
    return {std::nullopt, error};
  }
  std::string content;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close may change errno.
      const int error = errno;
      ::close(fd);
      return {std::nullopt, error};
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Checked on the whole content, because a character can be split between two reads.
  if (!valid_utf8(content)) return {std::nullopt, EILSEQ};
  return {std::move(content), 0};
}

std::string read_error_text(int error) {
  if (error == EILSEQ) return "stream did not contain valid UTF-8";
  if (error == not_regular) return "not a regular file";
  return os_text(error);
}

Result<void> write_bytes(const fs::path& target, const Bytes& body) {
  // No symbolic link is followed at the last component: a link placed there
  // would otherwise carry the write outside the project.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return fail(os_text(errno));
  std::size_t written = 0;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped. An empty
  // body skips it and leaves an empty file.
  while (written < body.size()) {
    const ssize_t n = ::write(fd, body.data() + written, body.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return fail(os_text(error));
    }
    written += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0) return fail(os_text(errno));
  return {};
}

}  // namespace

Result<std::string> project_create(const std::string& company, const std::string& name) {
  auto root = quilo::root();
  if (!root) return fail(root.error());
  const fs::path company_folder = *root / folder_name(company);
  const std::string base = folder_name(name);
  // Anything at the candidate makes it taken; a dangling link counts too, so
  // it is skipped rather than created through.
  const auto taken = [](const fs::path& candidate) {
    std::error_code ignored;
    // A status that cannot be read counts as free, which leaves the error to create_directories
    // below.
    return fs::exists(fs::symlink_status(candidate, ignored));
  };
  fs::path candidate = company_folder / base;
  // With "Sito" and "Sito 2" present, the loop tries 2, then 3, and settles on "Sito 3".
  for (int number = 2; taken(candidate); ++number) {
    candidate = company_folder / (base + " " + std::to_string(number));
  }
  std::error_code error;
  fs::create_directories(candidate / ".quilo", error);
  if (error) return fail(os_text(error));
  return as_text(candidate);
}

Result<TextPairs> project_list() {
  auto root = quilo::root();
  if (!root) return fail(root.error());
  TextPairs projects;
  std::error_code error;
  fs::directory_iterator companies(*root, error);
  // A root that cannot be opened gives an empty list, not an error.
  if (error) return projects;
  for (const auto& company : companies) {
    std::error_code entry_error;
    if (!company.is_directory(entry_error)) continue;
    fs::directory_iterator folders(company.path(), entry_error);
    if (entry_error) continue;
    for (const auto& folder : folders) {
      std::error_code folder_error;
      if (!folder.is_directory(folder_error)) continue;
      auto file = read_text(folder.path() / ".quilo" / "project.json");
      // A folder without a readable project.json is left out, so a project just made by
      // project_create shows up only once that file is written.
      if (file.text) projects.emplace_back(as_text(folder.path()), std::move(*file.text));
    }
  }
  return projects;
}

Result<std::optional<std::string>> project_read(const std::string& path, const std::string& rel) {
  auto project = project_dir(path);
  if (!project) return fail(project.error());
  // The form is checked first, then the links: a plain name may still be a link leading out of the
  // project.
  if (!is_plain_rel(rel) || !stays_inside(*project, rel)) return fail("percorso non valido: " + rel);
  auto file = read_text(*project / rel);
  if (file.text) return std::optional<std::string>(std::move(*file.text));
  // Only ENOENT means absent; other errors are reported, so the caller does not mistake an
  // unreadable file for a missing one.
  if (file.error == ENOENT) return std::optional<std::string>();
  return fail(read_error_text(file.error));
}

Result<TextPairs> project_notes(const std::string& path) {
  auto project = project_dir(path);
  if (!project) return fail(project.error());
  TextPairs notes;
  const fs::path folder = *project / ".quilo" / "notes";
  // A notes folder linked to somewhere outside the project counts as having no notes.
  if (!stays_inside(*project, ".quilo/notes")) return notes;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return notes;
  for (const auto& entry : entries) {
    const std::string name = as_text(entry.path().filename());
    if (name.size() <= 4 || !name.ends_with(".json")) continue;
    std::error_code entry_error;
    // The folder was checked above, so here only an entry that is itself a link needs the check.
    if (entry.is_symlink(entry_error) && !stays_inside(*project, ".quilo/notes/" + name)) continue;
    auto file = read_text(entry.path());
    if (file.text) notes.emplace_back(name, std::move(*file.text));
  }
  // Directory order is arbitrary. Names compare as text, so "10.json" comes before "2.json".
  std::ranges::sort(notes, {}, &std::pair<std::string, std::string>::first);
  return notes;
}

Result<void> project_write(shell::RawRequest request) {
  if (!request.body) return fail("expected the file's bytes");
  const std::string path = percent::percent_decode(request.header_text("x-path"));
  auto project = project_dir(path);
  if (!project) return fail(project.error());
  const std::string rel = percent::percent_decode(request.header_text("x-rel"));
  // A decoded null byte would end the path early in open: ".quilo/a\0b" would write ".quilo/a".
  if (!is_managed_rel(rel) || rel.find('\0') != std::string::npos || !stays_inside(*project, rel)) {
    return fail("percorso non permesso: " + rel);
  }
  const fs::path target = *project / rel;
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) return fail(os_text(error));
  // The folders just made cannot be links, but check again in case one was
  // swapped in meanwhile.
  if (!stays_inside(*project, rel)) return fail("percorso non permesso: " + rel);
  return write_bytes(target, *request.body);
}

Result<void> project_remove(const std::string& path, const std::string& rel) {
  auto project = project_dir(path);
  if (!project) return fail(project.error());
  if (!is_managed_rel(rel) || !stays_inside(*project, rel)) return fail("percorso non permesso: " + rel);
  const fs::path target = *project / rel;
  // unlink takes away a link itself, not its target, and does not remove folders.
  if (::unlink(target.c_str()) != 0) {
    if (errno == ENOENT) return {};
    return fail(os_text(errno));
  }
  return {};
}

Result<void> project_trash(const std::string& path) {
  // This limits what can be trashed to an existing folder two levels below the root; the root and
  // the company folders are refused.
  auto project = project_dir(path);
  if (!project) return fail(project.error());
  auto moved = move_to_trash(*project);
  if (!moved) return fail("non riesco a spostarlo nel Cestino: " + moved.error());
  return {};
}

}  // namespace quilo::projects
