// The archive's package extraction: a tar (gzip-compressed here, so that the
// fuzzer works on the tar itself) unpacked into a folder of its own. Nothing
// may land outside the folder, through a link or otherwise, and no file keeps
// a setuid or setgid bit.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "archivio/unpack.hpp"
#include "check.hpp"

namespace fs = std::filesystem;

namespace {

quilo::Bytes gzip(const std::uint8_t* data, std::size_t size) {
  z_stream stream{};
  quilo::Bytes out(compressBound(size) + 64);
  deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// One private folder per fuzzing process, removed when it exits: <base>/into
// is the target, and <base> must hold nothing else afterwards.
struct PrivateFolder {
  fs::path path;
  PrivateFolder() {
    std::string pattern = (fs::temp_directory_path() / "quilo-fuzz-unpack-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~PrivateFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const fs::path& base() {
  static const PrivateFolder folder;
  return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quilo::fuzz::check;
  const fs::path into = base() / "into";
  std::error_code ignored;
  fs::remove_all(into, ignored);
  fs::create_directory(into);
  const auto unpacked = quilo::archivio::unpack(gzip(data, size), into);
  if (!unpacked) check(unpacked.error().starts_with("unpack: "), "a failure says it was the extraction");

  for (const auto& entry : fs::directory_iterator(base())) {
    check(entry.path() == into, "nothing lands beside the folder");
  }
  for (auto it = fs::recursive_directory_iterator(into); it != fs::recursive_directory_iterator(); ++it) {
    struct stat info {};
    check(::lstat(it->path().c_str(), &info) == 0, "every entry can be looked at");
    check((info.st_mode & (S_ISUID | S_ISGID)) == 0, "no setuid or setgid bit survives");
    check(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode),
          "no device, FIFO or socket");
    if (S_ISDIR(info.st_mode) && (info.st_mode & S_IRWXU) != S_IRWXU) ::chmod(it->path().c_str(), 0700);
  }
  fs::remove_all(into, ignored);
  return 0;
}
