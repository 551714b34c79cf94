#include "crash/report_writer.hpp"

#include <backtrace.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "crash/raw_report.hpp"

namespace quilo::crash::detail {

namespace {

constexpr std::size_t path_capacity = 4096;
constexpr std::size_t max_frames = 64;

// Set once by prepare(), read by every writer afterwards.
char report_file[path_capacity];
char process_name[17];
char executable[path_capacity];
char build_id[2 * 64 + 1];  // hex
std::atomic<bool> path_set{false};
std::atomic<backtrace_state*> unwinder{nullptr};

// A fixed-size text that drops what does not fit.
template <std::size_t N>
struct FixedText {
  char data[N];
  std::size_t length = 0;

  void append(const char* text, std::size_t count) {
    const std::size_t room = N - 1 - length;
    const std::size_t n = count < room ? count : room;
    std::memcpy(data + length, text, n);
    length += n;
    data[length] = '\0';
  }
  void append(const char* text) { append(text, std::strlen(text)); }
  void append_number(std::uint64_t value, unsigned base = 10) {
    char digits[24];
    std::size_t n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value != 0);
    while (n > 0) append(&digits[--n], 1);
  }
};

struct Frames {
  std::uintptr_t pc[max_frames];
  std::size_t count = 0;
};

int on_pc(void* data, std::uintptr_t pc) {
  auto& frames = *static_cast<Frames*>(data);
  if (pc == static_cast<std::uintptr_t>(-1)) return 0;  // the unwinder's end mark
  if (frames.count == max_frames) return 1;
  frames.pc[frames.count++] = pc;
  return 0;
}

void on_unwind_error(void*, const char*, int) {}

// The thread's own name, "main" for the main thread, "?" for a thread that
// only inherited the process's name.
void thread_name(FixedText<32>& out) {
  const long tid = ::syscall(SYS_gettid);
  if (tid == ::getpid()) {
    out.append("main");
    return;
  }
  char name[17] = {};
  if (::prctl(PR_GET_NAME, name, 0, 0, 0) != 0 || name[0] == '\0' || std::strcmp(name, process_name) == 0) {
    out.append("?");
    return;
  }
  out.append(name);
}

bool write_all(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, text, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_text(int fd, const char* text) { return write_all(fd, text, std::strlen(text)); }

// A hexadecimal number at the start of `text` (strtoull may touch the locale).
std::uintptr_t leading_hex(const char* text) {
  std::uintptr_t value = 0;
  for (;; ++text) {
    const char c = *text;
    if (c >= '0' && c <= '9') {
      value = value * 16 + static_cast<std::uintptr_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value = value * 16 + static_cast<std::uintptr_t>(c - 'a' + 10);
    } else {
      return value;
    }
  }
}

// Copies the lines of /proc/self/maps whose range holds one of the frames,
// each as "map <line>", reading in small pieces (no allocation).
bool write_maps(int fd, const Frames& frames) {
  const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return true;  // the report then names no modules
  char chunk[4096];
  char line[path_capacity + 128];
  std::size_t used = 0;
  bool ok = true;
  const auto take_line = [&] {
    line[used] = '\0';
    used = 0;
    char* dash = std::strchr(line, '-');
    if (dash == nullptr) return;
    const std::uintptr_t start = leading_hex(line);
    const std::uintptr_t end = leading_hex(dash + 1);
    for (std::size_t i = 0; i < frames.count; ++i) {
      if (frames.pc[i] >= start && frames.pc[i] < end) {
        ok = ok && write_text(fd, "map ") && write_text(fd, line) && write_text(fd, "\n");
        return;
      }
    }
  };
  for (;;) {
    const ssize_t got = ::read(maps, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (chunk[i] == '\n') {
        take_line();
      } else if (used + 1 < sizeof line) {
        line[used++] = chunk[i];
      }
    }
  }
  if (used > 0) take_line();
  ::close(maps);
  return ok;
}

// The GNU build id of the running executable, as hex.
int find_build_id(dl_phdr_info* info, std::size_t, void*) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_NOTE) continue;
    const auto* at = reinterpret_cast<const std::uint8_t*>(info->dlpi_addr + header.p_vaddr);
    const auto* end = at + header.p_memsz;
    while (at + sizeof(ElfW(Nhdr)) <= end) {
      const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
      const auto* name = at + sizeof(ElfW(Nhdr));
      const auto* desc = name + ((note->n_namesz + 3) & ~3u);
      if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
        FixedText<sizeof build_id> hex;
        for (std::uint32_t b = 0; b < note->n_descsz && b < 64; ++b) {
          hex.append(&"0123456789abcdef"[desc[b] >> 4], 1);
          hex.append(&"0123456789abcdef"[desc[b] & 15], 1);
        }
        std::memcpy(build_id, hex.data, hex.length + 1);
        return 1;
      }
      at = desc + ((note->n_descsz + 3) & ~3u);
    }
  }
  return 1;  // the first entry is the executable: stop there
}

}  // namespace

void prepare(const char* path) {
  if (!path_set.load()) {
    FixedText<path_capacity> copy;
    copy.append(path);
    std::memcpy(report_file, copy.data, copy.length + 1);
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    std::strncpy(process_name, name.c_str(), sizeof process_name - 1);
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    executable[length > 0 ? length : 0] = '\0';
    dl_iterate_phdr(find_build_id, nullptr);
    path_set.store(true);
  }
  if (unwinder.load() == nullptr) {
    // Only the unwinder is readied here: one walk, which lets it look up its
    // tables outside a signal handler. Names and lines are read from the
    // debugging information when the report is taken (see raw_report.hpp),
    // so the start pays nothing for them.
    unwinder.store(backtrace_create_state(nullptr, 1, on_unwind_error, nullptr));
    Frames frames;
    if (auto* state = unwinder.load()) backtrace_simple(state, 0, on_pc, on_unwind_error, &frames);
  }
}

bool ready() { return path_set.load(); }

const char* report_path() { return path_set.load() ? report_file : ""; }

void write_report(const char* message, const char* place, bool) {
  if (!path_set.load()) return;
  Frames frames;
  if (auto* state = unwinder.load()) backtrace_simple(state, 0, on_pc, on_unwind_error, &frames);
  FixedText<32> thread;
  thread_name(thread);

  // A private temporary file renamed over the report: concurrent writers
  // each leave a whole report, never a mix.
  FixedText<path_capacity + 64> temporary;
  temporary.append(report_file);
  temporary.append(".");
  temporary.append_number(static_cast<std::uint64_t>(::getpid()));
  temporary.append(".");
  temporary.append_number(static_cast<std::uint64_t>(::syscall(SYS_gettid)));
  temporary.append(".tmp");
  const int fd = ::open(temporary.data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  bool ok = write_text(fd, raw_report_header);
  ok = ok && write_text(fd, "\nthread ") && write_all(fd, thread.data, thread.length);
  ok = ok && write_text(fd, "\nplace ") && write_text(fd, place != nullptr ? place : "");
  ok = ok && write_text(fd, "\nexe ") && write_text(fd, build_id) && write_text(fd, " ") &&
       write_text(fd, executable) && write_text(fd, "\n");
  for (std::size_t i = 0; i < frames.count; ++i) {
    FixedText<32> line;
    line.append("frame ");
    line.append_number(frames.pc[i], 16);
    line.append("\n");
    ok = ok && write_all(fd, line.data, line.length);
  }
  ok = ok && write_maps(fd, frames);
  ok = ok && write_text(fd, "message\n") && write_text(fd, message);
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(temporary.data, report_file) != 0) ::unlink(temporary.data);
}

}  // namespace quilo::crash::detail
