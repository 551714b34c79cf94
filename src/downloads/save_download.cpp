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

std::string numbered_name(std::string_view name, unsigned long long n) {
  const auto dot = name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  std::string out(stem);
  out += " (" + std::to_string(n) + ")";
  out += extension;
  return out;
}

Result<std::string> save_download(const shell::ShellHandle& shell, const shell::RawRequest& request) {
  if (!request.body) return fail("expected the file's bytes");
  const std::string name = percent::safe_name(percent::percent_decode(request.header_text("x-file-name")));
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
  if (auto written = write_all(file.get(), *request.body); !written) return fail(written.error());
  if (file.release_and_close() != 0) return fail(system_text(errno));
  return percent::to_utf8_lossy(target.native());
}

}  // namespace quilo::downloads
