#include "downloads/save_download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "percent/percent.hpp"
#include "percent/safe_name.hpp"
#include "percent/utf8.hpp"

namespace quilo::downloads {

namespace {

std::string system_text(int error) { return std::system_category().message(error); }

// Closes the descriptor on every path out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closing reports late write errors (some file systems only fail here).
  int release_and_close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

Result<void> write_all(int fd, const Bytes& body) {
  std::size_t written = 0;
  while (written < body.size()) {
    const ssize_t n = ::write(fd, body.data() + written, body.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_text(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

std::string fitted_name(std::string_view name, std::string_view suffix) {
  auto dot = name.rfind('.');
  // An "extension" that is most of the name is no extension worth keeping.
  if (dot != std::string_view::npos && name.size() - dot > name_max_bytes / 2) dot = std::string_view::npos;
  std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  const std::size_t room = name_max_bytes - std::min(name_max_bytes, suffix.size() + extension.size());
  if (stem.size() > room) {
    std::size_t cut = room;
    // Never inside a character: back to the start of the one cut through.
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem = stem.substr(0, cut);
  }
  std::string out(stem);
  out += suffix;
  out += extension;
  return out;
}

std::string numbered_name(std::string_view name, unsigned long long n) {
  return fitted_name(name, " (" + std::to_string(n) + ")");
}

Result<std::string> save_download(const shell::ShellHandle& shell, const shell::RawRequest& request) {
  if (!request.body) return fail("expected the file's bytes");
  const std::string name =
      fitted_name(percent::safe_name(percent::percent_decode(request.header_text("x-file-name"))), "");
  const std::filesystem::path folder = shell.folders().downloads;
  if (folder.empty()) return fail("unknown path");
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return fail(made.message());

  // O_EXCL takes the name only when nothing, not even a dangling link, is
  // there; a clash moves on to the next number instead of overwriting.
  std::filesystem::path target = folder / name;
  int fd = -1;
  for (unsigned long long n = 0;;) {
    fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    if (errno == EINTR) continue;
    if (errno != EEXIST) return fail(system_text(errno));
    target = folder / numbered_name(name, ++n);
  }
  FileDescriptor file(fd);
  // A write that fails part-way (a full disk, an I/O error) leaves no partial
  // file behind: the name was ours alone (O_EXCL), so it goes again.
  auto written = write_all(file.get(), *request.body);
  if (written && file.release_and_close() != 0) written = fail(system_text(errno));
  if (!written) {
    ::unlink(target.c_str());
    return fail(written.error());
  }
  return percent::to_utf8_lossy(target.native());
}

}  // namespace quilo::downloads
