/*
 * Stores and reads the files of review runs, each run in its own folder under .quilo/review of a
 * site, and makes separate workspaces in the application's data folder. A request's site goes
 * through the folder gate, and its run id and file name through strict character checks, before
 * they are used to reach a file. File access then walks down by directory descriptors, one
 * component at a time, so that a symbolic link below the site is refused instead of followed.
 * Writing a file also adds .quilo/ to the working copy's git exclude list, on a best-effort basis.
 */
#include "review/review_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "common/text.hpp"
#include "browser/app_data.hpp"
#include "common/quoted.hpp"
#include "claude/folder_gate.hpp"
#include "percent/percent.hpp"
#include "process/fd.hpp"
#include "process/lines.hpp"

namespace quilo::review {

namespace {

namespace fs = std::filesystem;
using process::Fd;
using process::system_text;

// Its last line must be one that lists_quilo recognises, or the block would be added again on each
// write.
constexpr std::string_view exclude_block = "# Quilo App: le segnalazioni passate a Claude\n.quilo/\n";

// Spelled out as ranges because isalnum depends on the locale.
bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool digits_id(std::string_view id) {
  return !id.empty() && id.size() <= 20 &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Without dots and slashes an id is always a single folder name and cannot be "..".
bool run_id(std::string_view run) {
  return !run.empty() && run.size() <= 40 &&
         std::all_of(run.begin(), run.end(), [](char c) { return ascii_alnum(c) || c == '-'; });
}

// The admitted site folder and the run id, checked in that order.
struct RunFolder {
  fs::path site;
  std::string run;
};

Result<RunFolder> run_folder(const shell::ShellHandle& shell, const std::string& site,
                             const std::string& run) {
  auto admitted = claude::workdir(shell, site);
  if (!admitted) return fail(admitted.error());
  if (!run_id(run)) return fail("sessione non valida: " + quoted_literal(run));
  return RunFolder{admitted->folder, run};
}

// Opened by path, so links on the way to the site are followed; step_into takes over below it.
Result<Fd> open_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(system_text(errno));
  return Fd(fd);
}

// One step down, never through a symbolic link; `create` makes a missing folder.
Result<Fd> step_into(const Fd& folder, const std::string& name, bool create) {
  // An existing entry is fine here whatever it is, since the openat below accepts only a real
  // folder.
  if (create && ::mkdirat(folder.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
    return fail(system_text(errno));
  const int fd = ::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(system_text(errno));
  return Fd(fd);
}

Result<Fd> open_run(const RunFolder& where, bool create) {
  auto folder = open_folder(where.site);
  // For run "a1" this opens .quilo, review and a1 in turn; the first failure ends the loop and
  // becomes the answer.
  for (const std::string& name : {std::string(".quilo"), std::string("review"), where.run}) {
    if (!folder) break;
    folder = step_into(*folder, name, create);
  }
  return folder;
}

// Replaces `name` in the folder by way of a temporary file and a rename, so a
// failure never leaves a torn file and a link of that name is replaced, not
// followed.
Result<void> replace_file(const Fd& folder, const std::string& name, std::string_view bytes) {
  std::string temporary;
  int fd = -1;
  std::random_device random;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    // Made in the same folder so that the rename stays within one file system. The leading dot
    // makes run_file_name refuse it, so review_read_notes does not pick up a leftover.
    temporary = "." + name + ".tmp-" + std::to_string(random());
    fd =
        ::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return fail(system_text(errno));
  }
  if (fd < 0) return fail(system_text(EEXIST));
  Fd file(fd);
  auto written = process::write_all(file, bytes);
  // The bytes must be on disk before the rename, or a crash could leave the name on an incomplete
  // file.
  if (written && ::fsync(file.get()) != 0) written = fail(system_text(errno));
  file.reset();
  if (written && ::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0) {
    written = fail(system_text(errno));
  }
  // After a failed write, sync or rename the temporary file is removed and the old file stays as
  // it was.
  if (!written) ::unlinkat(folder.get(), temporary.c_str(), 0);
  return written;
}

// Reads a regular file of the folder, never through a link. Opened without
// blocking: a named pipe must not hold the caller until a writer comes.
Result<std::string> read_file(const Fd& folder, const std::string& name) {
  const int fd = ::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(system_text(errno));
  Fd file(fd);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(system_text(errno));
  // Whatever is not a regular file gets the folder's error text, a named pipe included.
  if (!S_ISREG(info.st_mode)) return fail(system_text(EISDIR));
  std::string text;
  if (!process::read_all(file, text)) return fail(system_text(errno));
  return text;
}

bool lists_quilo(std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    // Without a line feed `end` is npos and substr takes the rest, so an unterminated last line
    // counts too.
    if (trim_white(text.substr(0, end)) == ".quilo/") return true;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return false;
}

// Makes git ignore the review files of a working copy; every problem here is
// ignored, and an exclude file that cannot be read is left as it is.
void exclude_from_git(const fs::path& site) {
  auto folder = open_folder(site);
  if (!folder) return;
  struct stat info {};
  // Where .git is a file, as in a linked worktree, or a symbolic link, nothing is done.
  if (::fstatat(folder->get(), ".git", &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) return;
  auto git = step_into(*folder, ".git", false);
  if (!git) return;
  auto info_folder = step_into(*git, "info", true);
  if (!info_folder) return;
  std::string text;
  if (auto existing = read_file(*info_folder, "exclude")) {
    text = std::move(*existing);
  } else if (existing.error() != system_text(ENOENT)) {
    // Treating an unreadable list as empty would replace the user's own rules with just this
    // block; only a missing file starts empty.
    return;
  }
  if (lists_quilo(text)) return;
  // Keeps a last rule such as "*.log" from running into the comment line that follows.
  if (!text.empty() && !text.ends_with('\n')) text += '\n';
  text += exclude_block;
  (void)replace_file(*info_folder, "exclude", text);
}

}  // namespace

// No slash and no leading dot: "note-1.json" passes, while ".." and "a/b" do not.
bool run_file_name(std::string_view name) {
  return !name.empty() && name.size() <= 80 && name[0] != '.' &&
         std::all_of(name.begin(), name.end(),
                     [](char c) { return ascii_alnum(c) || c == '.' || c == '_' || c == '-'; });
}

// Only builds the path; the run's folder need not exist and is not created.
Result<fs::path> run_dir(const shell::ShellHandle& shell, const std::string& site, const std::string& run) {
  auto where = run_folder(shell, site, run);
  if (!where) return fail(where.error());
  return where->site / ".quilo" / "review" / where->run;
}

Result<std::string> review_workspace(const shell::ShellHandle& shell, const std::string& company,
                                     const std::string& instance) {
  // Digits alone keep the joined name unambiguous: company 12 and instance 3 can only be "12-3".
  if (!digits_id(company) || !digits_id(instance)) return fail("company o istanza non valide");
  auto data = browser::app_data(shell);
  if (!data) return fail(data.error());
  const fs::path workspace = *data / "review" / (company + "-" + instance);
  std::error_code error;
  fs::create_directories(workspace, error);
  if (error) return fail(system_text(error.value()));
  return utf8_lossy(workspace.native());
}

Result<void> review_write_file(const shell::ShellHandle& shell, const shell::RawRequest& request) {
  if (!request.body) return fail("expected the file's bytes");
  const std::string site = percent::percent_decode(request.header_text("x-site"));
  // The run id and the file name are taken undecoded, as their allowed characters include no
  // percent sign.
  auto where = run_folder(shell, site, request.header_text("x-run"));
  if (!where) return fail(where.error());
  const std::string name = request.header_text("x-name");
  if (!run_file_name(name)) return fail("nome di file non valido: " + quoted_literal(name));
  auto folder = open_run(*where, true);
  if (!folder) return fail(folder.error());
  // Done before the file appears, so that git can already ignore it.
  exclude_from_git(where->site);
  const auto& body = *request.body;
  return replace_file(*folder, name,
                      std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

Result<std::vector<std::pair<std::string, std::string>>> review_read_notes(const shell::ShellHandle& shell,
                                                                           const std::string& site,
                                                                           const std::string& run) {
  auto where = run_folder(shell, site, run);
  if (!where) return fail(where.error());
  // A run without a folder is an error here, not an empty list.
  auto folder = open_run(*where, false);
  if (!folder) return fail(folder.error());
  // The listing gets a descriptor of its own: closedir() closes it.
  const int listing_fd = ::dup(folder->get());
  if (listing_fd < 0) return fail(system_text(errno));
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    const int error = errno;
    ::close(listing_fd);
    return fail(system_text(error));
  }
  std::vector<std::pair<std::string, std::string>> notes;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (!run_file_name(name) || !name.ends_with(".json")) continue;
    auto text = read_file(*folder, name);
    // One unreadable note is passed over and does not fail the whole listing.
    if (!text || !is_utf8(*text)) continue;
    notes.emplace_back(name, std::move(*text));
  }
  ::closedir(listing);
  // readdir promises no order, so the notes are put in name order here.
  std::sort(notes.begin(), notes.end());
  return notes;
}

}  // namespace quilo::review
