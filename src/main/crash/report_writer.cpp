/*
 * Builds a crash report from the current stack and writes it to a path fixed beforehand.
 * `prepare()` must run first, in ordinary code: it stores the path and process name, creates the
 * libbacktrace state and walks the stack once. `write_report()` then walks again, with `on_frame`
 * filling fixed-size buffers through a shared Walk, and puts message, place, thread name and
 * frames into a temporary file that it renames over the report. Before a path is set it does
 * nothing.
 */
#include "main/crash/report_writer.hpp"

#include <backtrace.h>
#include <cxxabi.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace quilo::crash::detail {

namespace {

// Sizes include the terminating zero. Frames arrive innermost first, so a stack too deep for
// `frames_capacity` loses its outermost frames and keeps those nearest the crash.
constexpr std::size_t path_capacity = 4096;
constexpr std::size_t place_capacity = 1024;
constexpr std::size_t frames_capacity = 24 * 1024;

// Set once by prepare(), read by every writer afterwards.
char report_file[path_capacity];
char process_name[17];
// Readers check this flag before they touch `report_file` or `process_name`, so it may turn true
// only after both are filled.
std::atomic<bool> path_set{false};
std::atomic<backtrace_state*> backtraces{nullptr};

// A fixed-size text that drops what does not fit.
template <std::size_t N>
struct FixedText {
  // Uninitialised until the first append, which also writes the terminator; before that, only
  // `length` may be relied on.
  char data[N];
  std::size_t length = 0;

  void append(const char* text, std::size_t count) {
    // `length` stays at or below N - 1, so this cannot wrap and one byte is left for the
    // terminator. With N = 32 and length 28, room is 3 and a five-character text keeps its first
    // three.
    const std::size_t room = N - 1 - length;
    const std::size_t n = count < room ? count : room;
    std::memcpy(data + length, text, n);
    length += n;
    data[length] = '\0';
  }
  void append(const char* text) { append(text, std::strlen(text)); }
  void append_number(std::uint64_t value, unsigned base = 10) {
    // Enough for the largest 64-bit value in the two bases used, 20 digits in decimal and 16 in
    // hex; a much smaller base would overflow it. Digits come out lowest first, so 407 is stored
    // as 7, 0, 4 and appended backwards. The do loop makes zero print as "0".
    char digits[24];
    std::size_t n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value != 0);
    while (n > 0) append(&digits[--n], 1);
  }
};

// What one stack walk carries through libbacktrace's untyped data pointer. The buffers belong to
// the caller and must outlive the walk; `index` counts only the frames that are printed.
struct Walk {
  FixedText<frames_capacity>* frames;
  FixedText<place_capacity>* place;
  bool in_signal;
  unsigned index;
};

std::atomic<backtrace_state*> backtraces_for_symbols{nullptr};

// Without debugging information the symbol table still names the function.
void on_symbol(void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
  *static_cast<const char**>(data) = symbol;
}

// A failed lookup leaves the name null, and `on_frame` then prints "?".
void on_symbol_error(void*, const char*, int) {}

// Frames of the handler itself, known by their source file or, without
// debugging information, by their symbol.
bool inside_crash_handler(const char* filename, const char* function) {
  return (filename != nullptr && std::strstr(filename, "/src/main/crash/") != nullptr) ||
         (function != nullptr && std::strncmp(function, "_ZN5quilo5crash", 15) == 0);
}

// Called by libbacktrace for each frame, innermost first; returning 0 continues the walk, any
// other value would end it.
int on_frame(void* data, std::uintptr_t pc, const char* filename, int line, const char* function) {
  auto& walk = *static_cast<Walk*>(data);
  if (function == nullptr) {
    if (auto* state = backtraces_for_symbols.load())
      backtrace_syminfo(state, pc, on_symbol, on_symbol_error, &function);
  }
  // Skipped before `index` moves, so #0 is the first frame outside the handler.
  if (inside_crash_handler(filename, function)) return 0;
  // Only the first frame with a known line sets the place, for example "app/view.cpp:42"; later
  // frames find `length` above zero.
  if (walk.place->length == 0 && filename != nullptr && line > 0) {
    walk.place->append(filename);
    walk.place->append(":");
    walk.place->append_number(static_cast<std::uint64_t>(line));
  }
  auto& out = *walk.frames;
  out.append("#");
  out.append_number(walk.index++);
  out.append(" 0x");
  out.append_number(pc, 16);
  out.append(" ");
  char* readable = nullptr;
  // Demangling allocates, which a signal handler must not do, so such reports keep the mangled
  // name. Elsewhere a name that cannot be demangled gives null and also falls back to the raw
  // symbol.
  if (function != nullptr && !walk.in_signal) {
    int status = 0;
    readable = abi::__cxa_demangle(function, nullptr, nullptr, &status);
  }
  out.append(readable != nullptr ? readable : function != nullptr ? function : "?");
  std::free(readable);
  if (filename != nullptr) {
    out.append(" at ");
    out.append(filename);
    out.append(":");
    out.append_number(static_cast<std::uint64_t>(line > 0 ? line : 0));
  }
  out.append("\n");
  return 0;
}

void on_backtrace_error(void* data, const char* message, int) {
  if (data == nullptr) return;  // while creating the state: frames say it later
  auto& walk = *static_cast<Walk*>(data);
  walk.frames->append("(backtrace: ");
  walk.frames->append(message != nullptr ? message : "unavailable");
  walk.frames->append(")\n");
}

// The thread's own name, "main" for the main thread, "?" for a thread that
// only inherited the process's name.
void thread_name(FixedText<32>& out) {
  // On Linux the main thread's id equals the process id.
  const long tid = ::syscall(SYS_gettid);
  if (tid == ::getpid()) {
    out.append("main");
    return;
  }
  // The kernel returns at most 16 bytes including the terminator. A new thread inherits its
  // creator's name, so a match with `process_name` says nothing about which thread this is.
  char name[17] = {};
  if (::prctl(PR_GET_NAME, name, 0, 0, 0) != 0 || name[0] == '\0' || std::strcmp(name, process_name) == 0) {
    out.append("?");
    return;
  }
  out.append(name);
}

bool write_all(int fd, const char* text, std::size_t length) {
  // `write` may take only part of the text, so the loop moves on by what was accepted. A signal
  // that interrupts it before any byte is written is no failure and is tried again.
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
    path_set.store(true);
  }
  // Tested apart from the path, so a later call tries again if creating the state failed the first
  // time. The argument 1 lets several threads use the state at once.
  if (backtraces.load() == nullptr) {
    backtraces.store(backtrace_create_state(nullptr, 1, on_backtrace_error, nullptr));
    backtraces_for_symbols.store(backtraces.load());
    // One walk now reads the debugging information, which needs memory
    // allocation that a signal handler must not do.
    FixedText<frames_capacity> frames;
    FixedText<place_capacity> place;
    Walk walk{&frames, &place, false, 0};
    if (auto* state = backtraces.load()) backtrace_full(state, 0, on_frame, on_backtrace_error, &walk);
  }
}

bool ready() { return path_set.load(); }

const char* report_path() { return path_set.load() ? report_file : ""; }

void write_report(const char* message, const char* place, bool in_signal) {
  if (!path_set.load()) return;
  // Kept off the stack: a signal handler runs on the small alternate stack.
  static thread_local FixedText<frames_capacity> frames;
  static thread_local FixedText<place_capacity> found_place;
  // The buffers outlive the call, so a second report on the same thread must start from empty
  // lengths.
  frames.length = 0;
  found_place.length = 0;
  Walk walk{&frames, &found_place, in_signal, 0};
  if (auto* state = backtraces.load()) {
    backtrace_full(state, 0, on_frame, on_backtrace_error, &walk);
  } else {
    frames.append("(backtrace unavailable)\n");
  }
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
  // O_TRUNC empties a leftover from an earlier process with the same ids, and O_NOFOLLOW refuses a
  // symbolic link under this name.
  const int fd = ::open(temporary.data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const char* where = place != nullptr ? place : found_place.length > 0 ? found_place.data : "?:0";
  bool ok = write_all(fd, message, std::strlen(message));
  ok = ok && write_all(fd, "\nat ", 4);
  ok = ok && write_all(fd, where, std::strlen(where));
  ok = ok && write_all(fd, " (thread ", 9);
  ok = ok && write_all(fd, thread.data, thread.length);
  ok = ok && write_all(fd, ")\n", 2);
  ok = ok && write_all(fd, frames.data, frames.length);
  // `close` comes first in the expression so that the descriptor is released even after a failed
  // write. Any failure removes the temporary file and leaves the previous report in place.
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(temporary.data, report_file) != 0) ::unlink(temporary.data);
}

}  // namespace quilo::crash::detail
