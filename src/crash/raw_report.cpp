/*
 * Turns a raw crash report into readable text. The text is first split into its fields; then each
 * frame address is matched to a mapping, converted to a file offset, then to the address the
 * module was linked at, and looked up through libbacktrace. ELF data is cached for one report,
 * libbacktrace's states for the whole process, and one lock covers the lookups. A step that fails
 * leaves that frame unnamed and the rest of the report goes on.
 */
#include "crash/raw_report.hpp"

#include <backtrace.h>
#include <cxxabi.h>
#include <elf.h>
#include <link.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

namespace quilo::crash::detail {

namespace {

// One module mapping of the crashed process; end is exclusive, and offset is where in the file the
// mapping starts.
struct Mapping {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
  std::uintptr_t offset = 0;
  std::string path;
};

struct Raw {
  std::string thread;
  std::string place;
  std::string build_id;
  std::string executable;
  std::vector<std::uintptr_t> frames;
  std::vector<Mapping> maps;
  std::string message;
};

// Reads up to the first character that is not a hex digit; without digits, or on overflow, the
// result is 0.
std::uintptr_t hex(std::string_view text) {
  std::uintptr_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return value;
}

// Takes the next field off the front of `text`. The space after it stays, and an exhausted text
// gives an empty field.
std::string_view next_field(std::string_view& text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  const auto end = text.find(' ');
  const auto field = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  return field;
}

// "start-end perms offset dev inode path"
Mapping mapping(std::string_view line) {
  // "1000-3000 r-xp 2000 08:01 42 /opt/my app" gives start 0x1000, end 0x3000, offset 0x2000 and
  // the path "/opt/my app".
  Mapping out;
  const auto range = next_field(line);
  out.start = hex(range.substr(0, range.find('-')));
  out.end = hex(range.substr(range.find('-') + 1));
  next_field(line);  // perms
  out.offset = hex(next_field(line));
  next_field(line);  // dev
  next_field(line);  // inode
  while (line.starts_with(' ')) line.remove_prefix(1);
  // The path is the whole remainder, not a field, because it may hold spaces.
  out.path = std::string(line);
  // The kernel adds this suffix once the file is unlinked; without it the path can match a file
  // now at that place.
  if (out.path.ends_with(" (deleted)")) out.path.resize(out.path.size() - 10);
  return out;
}

std::optional<Raw> parse(std::string_view text) {
  // The line break is part of the match, so a first line that merely begins like the header is
  // refused.
  const std::string header = std::string(raw_report_header) + "\n";
  if (!text.starts_with(header)) return std::nullopt;
  text.remove_prefix(header.size());
  Raw raw;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const auto line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line == "message") {
      // The message runs to the end of the text, so its own lines are never taken for fields, even
      // one that starts with "frame".
      raw.message = std::string(text);
      return raw;
    }
    const auto space = line.find(' ');
    const auto key = line.substr(0, space);
    auto value = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (key == "thread") {
      raw.thread = std::string(value);
    } else if (key == "place") {
      raw.place = std::string(value);
    } else if (key == "exe") {
      raw.build_id = std::string(next_field(value));
      raw.executable = std::string(value.substr(value.starts_with(' ') ? 1 : 0));
    } else if (key == "frame") {
      raw.frames.push_back(hex(value));
    } else if (key == "map") {
      raw.maps.push_back(mapping(value));
    }
  }
  return raw;  // cut short: no message
}

// What the symbolisation needs of an ELF file: where its loaded segments sit
// and its build id.
struct ElfFile {
  // The size is the part held in the file; memory that is only zero-filled has no file offset to
  // look up.
  struct Segment {
    std::uint64_t offset, vaddr, size;
  };
  std::vector<Segment> loads;
  std::string build_id;
  // Set once the program headers are read; a missing build id does not clear it.
  bool readable = false;
};

// Two lower-case digits a byte, so 0x0f gives "0f". The id in the report is compared with this as
// text.
std::string hex_of(const std::uint8_t* bytes, std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += "0123456789abcdef"[bytes[i] >> 4];
    out += "0123456789abcdef"[bytes[i] & 15];
  }
  return out;
}

ElfFile read_elf(const std::string& path) {
  ElfFile out;
  std::ifstream in(path, std::ios::binary);
  Elf64_Ehdr header{};
  // The entry size must match too, because the table is read straight into an array of Elf64_Phdr.
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_phentsize != sizeof(Elf64_Phdr)) {
    return out;
  }
  std::vector<Elf64_Phdr> headers(header.e_phnum);
  in.seekg(static_cast<std::streamoff>(header.e_phoff));
  if (!in.read(reinterpret_cast<char*>(headers.data()),
               static_cast<std::streamsize>(headers.size() * sizeof(Elf64_Phdr)))) {
    return out;
  }
  out.readable = true;
  for (const auto& segment : headers) {
    if (segment.p_type == PT_LOAD) out.loads.push_back({segment.p_offset, segment.p_vaddr, segment.p_filesz});
    // The first build id found is kept, and an oversized note segment is passed over rather than
    // loaded.
    if (segment.p_type != PT_NOTE || segment.p_filesz > 65536 || !out.build_id.empty()) continue;
    std::vector<std::uint8_t> notes(segment.p_filesz);
    in.seekg(static_cast<std::streamoff>(segment.p_offset));
    if (!in.read(reinterpret_cast<char*>(notes.data()), static_cast<std::streamsize>(notes.size()))) continue;
    for (std::size_t at = 0; at + sizeof(Elf64_Nhdr) <= notes.size();) {
      Elf64_Nhdr note;
      std::memcpy(&note, notes.data() + at, sizeof note);
      const std::size_t name = at + sizeof note;
      // Name and descriptor are each padded to four bytes. With a 12-byte header, the name "GNU"
      // and its zero byte, and a 20-byte id, the descriptor starts at 16 and the next note at 36.
      const std::size_t desc = name + ((note.n_namesz + 3) & ~3u);
      if (desc + note.n_descsz > notes.size()) break;
      if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
          std::memcmp(notes.data() + name, "GNU", 4) == 0) {
        out.build_id = hex_of(notes.data() + desc, note.n_descsz);
        break;
      }
      at = desc + ((note.n_descsz + 3) & ~3u);
    }
  }
  return out;
}

std::optional<std::uint64_t> vaddr_of(const ElfFile& file, std::uint64_t offset) {
  for (const auto& load : file.loads) {
    // The comparison comes first so that the unsigned subtraction cannot wrap. Offset 0x1234 in a
    // segment with offset 0x1000 and vaddr 0x2000 gives 0x2234.
    if (offset >= load.offset && offset - load.offset < load.size) return load.vaddr + (offset - load.offset);
  }
  return std::nullopt;
}

// Lookup errors need no handling here: the results stay empty and the frame is printed without a
// name.
void ignore_error(void*, const char*, int) {}

// libbacktrace reads a file given by name as if it were this process's
// executable, placed where this process's executable is.
std::uintptr_t own_executable_base() {
  std::uintptr_t base = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        *static_cast<std::uintptr_t*>(data) = info->dlpi_addr;
        // Ends the walk after the first entry, which is the main executable.
        return 1;
      },
      &base);
  return base;
}

// One state per module file, kept for the process's life (libbacktrace has no
// way to free one); built only when a report is taken.
backtrace_state* state_for(const std::string& path) {
  static std::map<std::string, backtrace_state*> states;
  auto found = states.find(path);
  if (found != states.end()) return found->second;
  auto* state = backtrace_create_state(path.c_str(), 1, ignore_error, nullptr);
  // A null state is stored as well, so a file that failed once is not tried again.
  states.emplace(path, state);
  return state;
}

struct Named {
  std::string function;  // mangled or plain, empty when unknown
  std::string file;
  int line = 0;
};

// Called once for each inlined function at the address, innermost first; returning 0 asks for the
// next.
int on_line(void* data, std::uintptr_t, const char* file, int line, const char* function) {
  static_cast<std::vector<Named>*>(data)->push_back(
      {function != nullptr ? function : "", file != nullptr ? file : "", line});
  return 0;
}

void on_symbol(void* data, std::uintptr_t, const char* symbol, std::uintptr_t, std::uintptr_t) {
  if (symbol != nullptr) *static_cast<std::string*>(data) = symbol;
}

// Frames of the handler itself, known by their source file or, without
// debugging information, by their symbol.
bool inside_crash_handler(const Named& frame) {
  // The prefix is the mangled form of names in quilo::crash.
  return frame.file.find("/src/crash/") != std::string::npos || frame.function.starts_with("_ZN5quilo5crash");
}

std::string readable(const std::string& function) {
  if (function.empty()) return "?";
  int status = 0;
  char* demangled = abi::__cxa_demangle(function.c_str(), nullptr, nullptr, &status);
  // A name that does not demangle, such as a C function's, is shown as it is.
  std::string out = demangled != nullptr ? demangled : function;
  std::free(demangled);
  return out;
}

std::string address(std::uintptr_t value) {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, 16);
  (void)error;
  return "0x" + std::string(digits, end);
}

// Names for one address of the crashed process: one entry per inlined call.
std::vector<Named> names_of(const Raw& raw, std::uintptr_t pc, std::map<std::string, ElfFile>& files,
                            std::uintptr_t base, std::string& module) {
  const Mapping* map = nullptr;
  for (const auto& candidate : raw.maps) {
    if (pc >= candidate.start && pc < candidate.end) map = &candidate;
  }
  // Bracketed names such as [vdso] are not files on disk.
  if (map == nullptr || map->path.empty() || map->path.starts_with('[')) return {};
  // With pc 0x7105, a mapping start of 0x7000 and a mapping offset of 0x3000, the file offset is
  // 0x3105.
  const std::uint64_t offset = pc - map->start + map->offset;
  // Set before the checks below, so that the caller can print module and offset even when no name
  // is found.
  module = map->path + "+" + address(offset);
  auto [file, added] = files.try_emplace(map->path);
  if (added) file->second = read_elf(map->path);
  if (!file->second.readable) return {};
  // After an update the path may hold another build, whose names would be wrong for these
  // addresses.
  if (map->path == raw.executable && !raw.build_id.empty() && file->second.build_id != raw.build_id)
    return {};
  const auto vaddr = vaddr_of(file->second, offset);
  if (!vaddr) return {};
  auto* state = state_for(map->path);
  if (state == nullptr) return {};
  std::vector<Named> names;
  backtrace_pcinfo(state, base + *vaddr, on_line, ignore_error, &names);
  // An empty entry gives the symbol table lookup a place to write, and keeps the frame if that
  // finds nothing too.
  if (names.empty()) names.push_back({});
  if (names.size() == 1 && names[0].function.empty()) {
    backtrace_syminfo(state, base + *vaddr, on_symbol, ignore_error, &names[0].function);
  }
  return names;
}

}  // namespace

std::optional<std::string> symbolised(std::string_view text) {
  auto raw = parse(text);
  if (!raw) return std::nullopt;
  static std::mutex reading;
  // Guards the map of states, which outlives the call and is shared by all callers.
  std::lock_guard lock(reading);
  std::map<std::string, ElfFile> files;
  const std::uintptr_t base = own_executable_base();
  std::string frames;
  std::string place = raw->place;
  // Counts printed lines, not addresses: inlined calls get a number each, and skipped handler
  // frames leave no gap.
  unsigned index = 0;
  for (const auto pc : raw->frames) {
    std::string module;
    auto names = names_of(*raw, pc, files, base, module);
    if (names.empty()) {
      frames += "#" + std::to_string(index++) + " " + address(pc) + " ?";
      if (!module.empty()) frames += " (" + module + ")";
      frames += "\n";
      continue;
    }
    for (const auto& name : names) {
      if (inside_crash_handler(name)) continue;
      // A place given in the report wins; otherwise the first printed frame with a source line
      // sets it, and later ones leave it alone.
      if (place.empty() && !name.file.empty() && name.line > 0)
        place = name.file + ":" + std::to_string(name.line);
      frames += "#" + std::to_string(index++) + " " + address(pc) + " " + readable(name.function);
      if (!name.file.empty())
        frames += " at " + name.file + ":" + std::to_string(name.line > 0 ? name.line : 0);
      frames += "\n";
    }
  }
  return raw->message + "\nat " + (place.empty() ? "?:0" : place) + " (thread " + raw->thread + ")\n" +
         frames;
}

}  // namespace quilo::crash::detail
