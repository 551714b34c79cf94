/*
 * Carries out the page's file commands: arguments are read from JSON or headers, the file work
 * runs on the blocking pool, and the result goes back as the reply. Commands that take a path
 * first pass it through scoped_path, which normalises it and tests it against the caller's scope;
 * writing opens, folder creation and renames then resolve beneath the data folder through
 * beneath.hpp. The open command stores its descriptor in a shared table and returns a rid, which
 * read, seek and fstat look up until resources|close drops it. Each step returns a Result, so the
 * first failure becomes the reply.
 */
#include "shell/plugins/fs_plugin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "percent/percent.hpp"
#include "shell/fs_scope.hpp"
#include "shell/plugin_registry.hpp"
#include "shell/plugins/beneath.hpp"
#include "shell/plugins/capabilities.hpp"
#include "shell/plugins/plugin_support.hpp"

namespace quilo::shell {
namespace {

namespace fs = std::filesystem;
using plugin::answer_blocking;

// Picks the scope test in scoped_path: a read may also use paths the shell itself has allowed, a
// write is held to the command's own entries.
enum class Access { read, write };

// What a command needs to know about the caller once it leaves the main loop.
struct Caller {
  // The folders and the allowed paths are held by value, so a job on the pool does not depend on
  // the PluginContext it was started from.
  Folders folders;
  std::vector<fs::path> allowed;
  // Not a copy: the shell must outlive each job, as a read may call path_allowed on it from the
  // pool.
  ShellHandle* shell;
};

Caller caller_of(const PluginContext& context) {
  return {context.shell.folders(), context.allowed_paths, &context.shell};
}

// The error number is a parameter because some callers hold it in a Result, not in errno.
std::string system_error(std::string_view operation, const fs::path& path, int error) {
  return std::string(operation) + " " + path.string() + ": " + std::strerror(error);
}

// Names must match exactly; an unknown one is an error and never falls back to some default
// folder.
Result<fs::path> base_folder(std::string_view name, const Folders& folders) {
  if (name == "AppData") return folders.app_data;
  if (name == "AppConfig") return folders.app_config;
  if (name == "AppLocalData") return folders.app_local_data;
  if (name == "AppCache") return folders.app_cache;
  if (name == "AppLog") return folders.app_log;
  if (name == "Download") return folders.downloads;
  return fail("unknown baseDir " + std::string(name));
}

// Resolves, normalises and scope-tests one path.
Result<fs::path> scoped_path(const Caller& caller, std::string_view text,
                             const std::optional<std::string>& base, Access access) {
  std::string full(text);
  if (base) {
    // C calls end a path at the first NUL, so the path opened would be shorter than the path
    // tested.
    if (text.find('\0') != std::string_view::npos) return fail("the path contains a NUL byte");
    // Joining an absolute path with `/` would discard the base folder altogether.
    if (!text.empty() && text.front() == '/')
      return fail("baseDir needs a relative path: " + std::string(text));
    auto folder = base_folder(*base, caller.folders);
    if (!folder) return fail(folder.error());
    // An empty text means the base folder itself; joining an empty path would add a trailing
    // slash.
    full = (text.empty() ? *folder : *folder / fs::path(text)).string();
  }
  // Must come before the scope test, which compares already normalised paths. The normalised path
  // is also what is returned, so callers must use that and not the text they passed in.
  auto path = normalise_page_path(full);
  if (!path) return fail(path.error());
  bool admitted = access == Access::write
                      ? path_in_scope(*path, caller.allowed)
                      : path_in_scope(*path, caller.allowed) || caller.shell->path_allowed(*path);
  if (!admitted) return fail("path not allowed on the configured scope: " + path->string());
  return path;
}

// Takes the path from the argument named `key` and the optional base from "baseDir", so a command
// with two paths, such as rename, applies the same base to both.
Result<fs::path> scoped_path(const Caller& caller, const Json& arguments, std::string_view key,
                             Access access) {
  const auto args = plugin::reader(arguments);
  auto text = args.text(key);
  if (!text) return fail(text.error());
  auto base = args.opt_text("baseDir");
  if (!base) return fail(base.error());
  return scoped_path(caller, *text, *base, access);
}

// Paths under the stores folder get modes that shut out other users: 0600 for files and 0700 for
// folders, against 0644 and 0755 elsewhere.
bool is_private(const fs::path& path, const Folders& folders) {
  return path_under(path, folders.app_data / "stores", false);
}

// Owns one descriptor and closes it on destruction; -1 stands for none. It can be moved but not
// copied, so a descriptor is closed once.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    // The old descriptor passes to `other` and is closed when that object dies.
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

struct OpenMode {
  bool read = true;
  bool write = false;
  bool append = false;
  bool truncate = false;
  bool create = false;
  bool create_new = false;
  // Creating or truncating changes the disk even without `write`, so each of these flags sends
  // open_file down the path that resolves beneath the data folder.
  bool writes() const { return write || append || truncate || create || create_new; }
};

// Every folder the page may write to lies in the data folder; writes resolve
// beneath it and follow no link on the way (see beneath.hpp).
const fs::path& write_root(const Folders& folders) { return folders.app_data; }

// `path` must already be normalised and lie below the data folder; otherwise the open fails with
// EXDEV. The root is normalised here because the two are compared component by component.
Result<ParentDir> parent_for_write(const fs::path& path, const Folders& folders, std::string_view operation) {
  auto parent = ParentDir::open(write_root(folders).lexically_normal(), path);
  if (!parent) return fail(system_error(operation, path, parent.error()));
  return std::move(*parent);
}

// Reads open the path directly and follow links. Writes go through the parent's descriptor, so
// that no folder on the way can be a link. For example, {write, truncate, create} without read
// gives O_WRONLY | O_TRUNC | O_CREAT.
Result<Fd> open_file(const fs::path& path, const OpenMode& mode, const Folders& folders,
                     std::string_view operation) {
  int flags = O_CLOEXEC | O_NOCTTY;
  if (mode.writes()) {
    flags |= mode.read ? O_RDWR : O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  if (mode.append) flags |= O_APPEND;
  if (mode.truncate) flags |= O_TRUNC;
  if (mode.create || mode.create_new) flags |= O_CREAT;
  // O_EXCL makes an existing file an error, and has a defined meaning just together with O_CREAT,
  // which the line above sets for this case too.
  if (mode.create_new) flags |= O_EXCL;
  bool private_file = is_private(path, folders);
  Fd fd;
  if (mode.writes()) {
    auto parent = parent_for_write(path, folders, operation);
    if (!parent) return fail(parent.error());
    // ParentDir leaves the last component unchecked, so O_NOFOLLOW is what stops a link with the
    // file's own name.
    fd = Fd(::openat(parent->fd(), parent->leaf().c_str(), flags | O_NOFOLLOW, private_file ? 0600 : 0644));
  } else {
    fd = Fd(::open(path.c_str(), flags, private_file ? 0600 : 0644));
  }
  if (!fd) return fail(system_error(operation, path, errno));
  // The mode given to openat applies just to a file it creates; this also narrows a file that
  // already existed with wider permissions.
  if (private_file && mode.writes()) ::fchmod(fd.get(), 0600);
  return fd;
}

// One write may take fewer bytes than asked. If 100000 bytes are due and the first call takes
// 65536, the loop goes on with the remaining 34464. An interrupted call is repeated, and size 0
// writes nothing.
Result<void> write_all(int fd, const std::uint8_t* data, std::size_t size, const fs::path& path) {
  while (size > 0) {
    auto wrote = ::write(fd, data, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return fail(system_error("write", path, errno));
    }
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return {};
}

Result<Bytes> read_all(const fs::path& path, std::string_view operation) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(system_error(operation, path, errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(system_error(operation, path, errno));
  // Opening a folder read-only succeeds, so it is turned away here before any reading starts.
  if (S_ISDIR(info.st_mode)) return fail(system_error(operation, path, EISDIR));
  Bytes bytes;
  // The size is just a hint to save reallocations. The loop reads until end of file, so a file
  // that grows meanwhile, or reports size 0 while having content, is still read whole.
  bytes.reserve(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)));
  std::uint8_t chunk[65536];
  while (true) {
    auto got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(system_error(operation, path, errno));
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

// The caller supplies is_link because the record may come from a call that already followed the
// link. The time is in whole milliseconds: 12 s and 345678901 ns give 12345.
Json stat_record(const struct stat& info, bool is_link) {
  auto mtime_ms = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
  return Json{{"isFile", S_ISREG(info.st_mode)},
              {"isDirectory", S_ISDIR(info.st_mode)},
              {"isSymlink", is_link},
              {"size", static_cast<std::uint64_t>(info.st_size)},
              {"mtime", mtime_ms}};
}

// The mode is chosen for each folder as it is made, so one recursive call can create an ordinary
// parent at 0755 and the stores folder below it at 0700. The process umask still applies.
Result<void> make_folders(const fs::path& path, bool recursive, const Folders& folders) {
  auto made = make_folders_beneath(
      write_root(folders).lexically_normal(), path, recursive,
      [&](const fs::path& folder) -> mode_t { return is_private(folder, folders) ? 0700 : 0755; });
  if (!made) return fail(system_error("mkdir", path, made.error()));
  return {};
}

// Open files by resource id, shared by every window.
struct Handles {
  // Guards `next` and `open`. It is held just for the lookup, not during file work, so a slow read
  // does not block other files.
  std::mutex mutex;
  // Numbering starts at 1, so 0 is not the rid of the first file.
  std::uint32_t next = 1;
  // Shared ownership lets a close arrive while a read is running: the entry goes at once, but the
  // descriptor stays open until the reader lets go, so its number cannot be reused for another
  // file mid-read.
  std::map<std::uint32_t, std::shared_ptr<Fd>> open;

  std::uint32_t add(Fd fd) {
    std::lock_guard lock(mutex);
    auto rid = next++;
    open[rid] = std::make_shared<Fd>(std::move(fd));
    return rid;
  }
  Result<std::shared_ptr<Fd>> find(std::uint64_t rid) {
    std::lock_guard lock(mutex);
    auto found = open.find(static_cast<std::uint32_t>(rid));
    // The range check matters because of the cast above: 4294967297 would shrink to 1 and reach
    // someone else's file.
    if (rid > UINT32_MAX || found == open.end()) return fail("no open file with rid " + std::to_string(rid));
    return found->second;
  }
  bool close(std::uint64_t rid) {
    std::lock_guard lock(mutex);
    // The range is tested first, so an oversized rid never gets as far as the erase.
    return rid <= UINT32_MAX && open.erase(static_cast<std::uint32_t>(rid)) == 1;
  }
};

Handles& handles() {
  static Handles instance;
  return instance;
}

// Registers a command whose JSON arguments are read on the blocking pool.
template <class Work>
void json_command(std::string_view name, Work work) {
  // Malformed arguments are answered at once, without using the pool. Otherwise the job receives
  // its own copies of the arguments and the caller data, and what `work` returns becomes the
  // reply.
  register_plugin_command("fs", name, [work](CommandCall& call, PluginContext& context) {
    auto arguments = ArgReader::object_of(call);
    if (!arguments) {
      call.reply->error(arguments.error());
      return;
    }
    answer_blocking(call, [work, arguments = **arguments, caller = caller_of(context)] {
      return work(arguments, caller);
    });
  });
}

// lstat does not follow links, so a dangling link counts as existing. A failure of any kind, such
// as a folder that may not be searched, gives false and not an error.
Result<Json> exists(const Json& arguments, const Caller& caller) {
  auto path = scoped_path(caller, arguments, "path", Access::read);
  if (!path) return fail(path.error());
  struct stat info {};
  return Json(::lstat(path->c_str(), &info) == 0);
}

// One body serves both stat and lstat. lstat runs first in either case, and a second call is made
// just when the path is a link and `follow` is set. A followed dangling link is therefore an
// error, while lstat still describes it.
template <bool follow>
Result<Json> stat_path(const Json& arguments, const Caller& caller) {
  auto path = scoped_path(caller, arguments, "path", Access::read);
  if (!path) return fail(path.error());
  struct stat link_info {};
  if (::lstat(path->c_str(), &link_info) != 0)
    return fail(system_error(follow ? "stat" : "lstat", *path, errno));
  bool is_link = S_ISLNK(link_info.st_mode);
  if (!follow || !is_link) return stat_record(link_info, is_link);
  struct stat info {};
  if (::stat(path->c_str(), &info) != 0) return fail(system_error("stat", *path, errno));
  return stat_record(info, false);
}

Result<Json> read_dir(const Json& arguments, const Caller& caller) {
  auto path = scoped_path(caller, arguments, "path", Access::read);
  if (!path) return fail(path.error());
  std::error_code error;
  fs::directory_iterator entries(*path, error);
  if (error) return fail("read_dir " + path->string() + ": " + error.message());
  std::vector<Json> list;
  for (const auto& entry : entries) {
    std::error_code ignored;
    // The entry's own status, not its target's: a link to a folder is listed with isSymlink true
    // and isDirectory false. If the status cannot be read, all three flags are false and the entry
    // stays in the list.
    auto status = entry.symlink_status(ignored);
    list.push_back(Json{{"name", entry.path().filename().string()},
                        {"isFile", fs::is_regular_file(status)},
                        {"isDirectory", fs::is_directory(status)},
                        {"isSymlink", fs::is_symlink(status)}});
  }
  // Folder iteration has no defined order, so sorting by name keeps replies stable.
  std::ranges::sort(list, {}, [](const Json& entry) { return entry["name"].get<std::string>(); });
  return Json(std::move(list));
}

Result<Json> read_text_file(const Json& arguments, const Caller& caller) {
  auto path = scoped_path(caller, arguments, "path", Access::read);
  if (!path) return fail(path.error());
  auto bytes = read_all(*path, "read_text_file");
  if (!bytes) return fail(bytes.error());
  return Json(std::string(bytes->begin(), bytes->end()));
}

// With `recursive` absent or false the parent must exist and the folder must not; with it, an
// existing folder counts as success.
Result<void> mkdir(const Json& arguments, const Caller& caller) {
  auto path = scoped_path(caller, arguments, "path", Access::write);
  if (!path) return fail(path.error());
  auto recursive = plugin::reader(arguments).flag_or("recursive", false);
  if (!recursive) return fail(recursive.error());
  return make_folders(*path, *recursive, caller.folders);
}

Result<void> create(const Json& arguments, const Caller& caller) {
  auto path = scoped_path(caller, arguments, "path", Access::write);
  if (!path) return fail(path.error());
  // An existing file is emptied, not refused. The descriptor closes on return, so no rid is handed
  // out.
  auto fd = open_file(*path, {.read = false, .write = true, .truncate = true, .create = true}, caller.folders,
                      "create");
  if (!fd) return fail(fd.error());
  return {};
}

// Shared by write_text_file and write_file. Without `append` the old content is cut off at open,
// before the new bytes are written, so a write that fails midway leaves a partial file.
// `create_new` creates the file even when `create` is false, and fails if it exists.
Result<void> write_bytes(const fs::path& path, const std::uint8_t* data, std::size_t size, bool append,
                         bool create, bool create_new, const Folders& folders, std::string_view operation) {
  OpenMode mode{.read = false,
                .write = true,
                .append = append,
                .truncate = !append,
                .create = create,
                .create_new = create_new};
  auto fd = open_file(path, mode, folders, operation);
  if (!fd) return fail(fd.error());
  return write_all(fd->get(), data, size, path);
}

Result<void> write_text_file(const Json& arguments, const Caller& caller) {
  auto path = scoped_path(caller, arguments, "path", Access::write);
  if (!path) return fail(path.error());
  const auto args = plugin::reader(arguments);
  auto data = args.text("data");
  if (!data) return fail(data.error());
  auto append = args.flag_or("append", false);
  auto create_new = args.flag_or("createNew", false);
  if (!append) return fail(append.error());
  if (!create_new) return fail(create_new.error());
  // Creation is on unless the argument is exactly false; an absent value or one of another type
  // leaves it on.
  bool create = !arguments.contains("create") || arguments["create"] != false;
  return write_bytes(*path, reinterpret_cast<const std::uint8_t*>(data->data()), data->size(), *append,
                     create, *create_new, caller.folders, "write_text_file");
}

// Both ends must pass the write scope, and both parent folders stay open until renameat has run,
// so neither can be exchanged for a link in between. An existing file at the new path is replaced,
// and a link at the old path is itself renamed. Error texts name the old path.
Result<void> rename(const Json& arguments, const Caller& caller) {
  auto from = scoped_path(caller, arguments, "oldPath", Access::write);
  if (!from) return fail(from.error());
  auto to = scoped_path(caller, arguments, "newPath", Access::write);
  if (!to) return fail(to.error());
  auto from_parent = parent_for_write(*from, caller.folders, "rename");
  if (!from_parent) return fail(from_parent.error());
  auto to_parent = parent_for_write(*to, caller.folders, "rename");
  if (!to_parent) return fail(to_parent.error());
  if (::renameat(from_parent->fd(), from_parent->leaf().c_str(), to_parent->fd(),
                 to_parent->leaf().c_str()) != 0)
    return fail(system_error("rename", *from, errno));
  return {};
}

Result<void> remove(const Json& arguments, const Caller& caller) {
  auto path = scoped_path(caller, arguments, "path", Access::write);
  if (!path) return fail(path.error());
  auto recursive = plugin::reader(arguments).flag_or("recursive", false);
  if (!recursive) return fail(recursive.error());
  // Removal never reaches through a linked folder; a link itself is removed,
  // never what it leads to.
  auto parent = parent_for_write(*path, caller.folders, "remove");
  if (!parent) return fail(parent.error());
  std::error_code error;
  // Both library calls report a missing path without setting an error: remove_all returns 0 and
  // remove returns false. Those cases are turned into ENOENT here, while real errors fall through
  // to the check below.
  if (*recursive) {
    if (fs::remove_all(*path, error) == 0 && !error) return fail(system_error("remove", *path, ENOENT));
  } else if (!fs::remove(*path, error) && !error) {
    return fail(system_error("remove", *path, ENOENT));
  }
  if (error) return fail("remove " + path->string() + ": " + error.message());
  return {};
}

// Opens a file and returns its rid. The flags are read before the path, because they decide
// whether the narrower write scope applies as well.
Result<Json> open(const Json& arguments, const Caller& caller) {
  const auto args = plugin::reader(arguments);
  OpenMode mode;
  for (auto [key, field] : {std::pair{"write", &OpenMode::write},
                            {"append", &OpenMode::append},
                            {"truncate", &OpenMode::truncate},
                            {"create", &OpenMode::create},
                            {"createNew", &OpenMode::create_new}}) {
    auto value = args.flag_or(key, false);
    if (!value) return fail(value.error());
    mode.*field = *value;
  }
  // Without a "read" argument, reading is on just when no writing flag is set: {write: true} opens
  // write-only, {read: true, write: true} opens for both.
  auto read = arguments.contains("read") ? args.flag_or("read", false) : Result<bool>(!mode.writes());
  if (!read) return fail(read.error());
  // A file opened for neither would be of no use, so {read: false} on its own still opens for
  // reading.
  mode.read = *read || !mode.writes();
  auto path = scoped_path(caller, arguments, "path", Access::read);
  if (!path) return fail(path.error());
  // The path has just passed the read test, which covers more than the writable folders, so any
  // writing flag calls for this second, stricter test.
  if (mode.writes() && !path_in_scope(*path, fs_write_scope(caller.folders))) {
    return fail("path not allowed on the configured scope: " + path->string());
  }
  auto fd = open_file(*path, mode, caller.folders, "open");
  if (!fd) return fail(fd.error());
  return Json{{"rid", handles().add(std::move(*fd))}};
}

// Returns the new position from the file's start. In a file of 100 bytes, offset -10 with "end"
// gives 90. The position belongs to the open file, so the next read with the same rid starts
// there.
Result<Json> seek(const Json& arguments, const Caller&) {
  const auto args = plugin::reader(arguments);
  auto rid = args.u64("rid");
  if (!rid) return fail(rid.error());
  auto offset = args.i64("offset");
  if (!offset) return fail(offset.error());
  auto whence_text = args.opt_text("whence");
  if (!whence_text) return fail(whence_text.error());
  int whence = SEEK_SET;
  // A missing "whence" means the start.
  auto name = whence_text->value_or("start");
  if (name == "current") {
    whence = SEEK_CUR;
  } else if (name == "end") {
    whence = SEEK_END;
  } else if (name != "start") {
    return fail("argument whence must be \"start\", \"current\" or \"end\"");
  }
  auto fd = handles().find(*rid);
  if (!fd) return fail(fd.error());
  auto position = ::lseek((*fd)->get(), *offset, whence);
  if (position < 0) return fail(std::string("seek: ") + std::strerror(errno));
  return Json(static_cast<std::int64_t>(position));
}

// Returns up to `len` bytes from the current position and advances it. With 40 bytes left and len
// 100 the reply holds 40 bytes; at the end of the file it is empty, which is how a caller knows to
// stop.
Result<Bytes> read(const Json& arguments) {
  const auto args = plugin::reader(arguments);
  auto rid = args.u64("rid");
  if (!rid) return fail(rid.error());
  auto length = args.u64("len");
  if (!length) return fail(length.error());
  auto fd = handles().find(*rid);
  if (!fd) return fail(fd.error());
  constexpr std::uint64_t largest_read = 256ull * 1024 * 1024;
  // Must stay before the buffer is made, as that allocates the full length at once. The limit is
  // 268435456 bytes.
  if (*length > largest_read) return fail("argument len must be at most " + std::to_string(largest_read));
  Bytes bytes(*length);
  std::size_t filled = 0;
  // A single call may return less than asked before the end of the file, so the loop goes on until
  // the buffer is full or a read gives 0.
  while (filled < bytes.size()) {
    auto got = ::read((*fd)->get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("read: ") + std::strerror(errno));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

// Describes the open file itself, even if its path has since been renamed or removed. isSymlink is
// always false, because the descriptor refers to what was opened.
Result<Json> fstat(const Json& arguments, const Caller&) {
  auto rid = plugin::reader(arguments).u64("rid");
  if (!rid) return fail(rid.error());
  auto fd = handles().find(*rid);
  if (!fd) return fail(fd.error());
  struct stat info {};
  if (::fstat((*fd)->get(), &info) != 0) return fail(std::string("fstat: ") + std::strerror(errno));
  return stat_record(info, false);
}

// These commands do not fit json_command: read_file and read answer with raw bytes, write_file
// takes raw bytes as its body with its options in headers, and close belongs to another plug-in
// name and needs no pool.
void register_raw_commands() {
  register_plugin_command("fs", "read_file", [](CommandCall& call, PluginContext& context) {
    auto arguments = ArgReader::object_of(call);
    if (!arguments) {
      call.reply->error(arguments.error());
      return;
    }
    answer_blocking(call, [arguments = **arguments, caller = caller_of(context)]() -> Result<Bytes> {
      auto path = scoped_path(caller, arguments, "path", Access::read);
      if (!path) return fail(path.error());
      return read_all(*path, "read_file");
    });
  });
  register_plugin_command("fs", "read", [](CommandCall& call, PluginContext&) {
    auto arguments = ArgReader::object_of(call);
    if (!arguments) {
      call.reply->error(arguments.error());
      return;
    }
    answer_blocking(call, [arguments = **arguments] { return read(arguments); });
  });
  register_plugin_command("fs", "write_file", [](CommandCall& call, PluginContext& context) {
    auto* body = std::get_if<Bytes>(&call.payload);
    if (body == nullptr) {
      call.reply->error("expected the file's bytes");
      return;
    }
    // A missing header reads as an empty text, so the defaults below follow from the comparisons:
    // append off, create on, create-new off.
    auto header = [&](std::string_view name) { return std::string(call.headers.get(name).value_or("")); };
    // The path travels percent-encoded in its header and must be decoded before the scope test,
    // which has to see the real characters.
    auto path_text = percent::percent_decode(header("x-path"));
    auto base = header("x-base-dir");
    bool append = header("x-append") == "true";
    bool create = header("x-create") != "false";
    bool create_new = header("x-create-new") == "true";
    // The body is moved out of the call and held by a shared pointer, so copying the job copies a
    // pointer and not the file's content. The payload must not be used after this.
    auto shared_body = std::make_shared<Bytes>(std::move(*body));
    answer_blocking(call, [=, caller = caller_of(context)]() -> Result<void> {
      if (path_text.empty()) return fail("missing header x-path");
      // An empty base header becomes nullopt, meaning no base folder; passed on as text it would
      // fail as an unknown baseDir.
      auto path =
          scoped_path(caller, path_text, base.empty() ? std::nullopt : std::optional(base), Access::write);
      if (!path) return fail(path.error());
      return write_bytes(*path, shared_body->data(), shared_body->size(), append, create, create_new,
                         caller.folders, "write_file");
    });
  });
  register_plugin_command("resources", "close", [](CommandCall& call, PluginContext&) {
    auto arguments = ArgReader::object_of(call);
    if (!arguments) {
      call.reply->error(arguments.error());
      return;
    }
    auto rid = plugin::reader(**arguments).u64("rid");
    if (!rid) {
      call.reply->error(rid.error());
      return;
    }
    // Closing a rid a second time is an error, as the first close removed its entry.
    plugin::answer(*call.reply, handles().close(*rid)
                                    ? Result<void>()
                                    : Result<void>(fail("no open file with rid " + std::to_string(*rid))));
  });
}

}  // namespace

// Ties command names to functions. The names must match those in the grant table of
// capabilities.cpp, or resolve_grant refuses the call.
void register_fs_plugin() {
  json_command("exists", exists);
  json_command("stat", stat_path<true>);
  json_command("lstat", stat_path<false>);
  json_command("read_dir", read_dir);
  json_command("read_text_file", read_text_file);
  json_command("mkdir", mkdir);
  json_command("create", create);
  json_command("write_text_file", write_text_file);
  json_command("rename", rename);
  json_command("remove", remove);
  json_command("open", open);
  json_command("seek", seek);
  json_command("fstat", fstat);
  register_raw_commands();
}

}  // namespace quilo::shell
