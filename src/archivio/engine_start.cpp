/*
 * Launches the installed engine and decides whether it came up. A start holds the start lock while
 * it spawns the child with pipes; two threads then take over the output, one copying standard
 * error into the log, the other scanning standard output for the ready line. The result reaches
 * the waiting call through a one-shot slot. A port makes that call record child, token and port in
 * the shared state under its mutex; otherwise it kills the child and quotes the log.
 */
#include "archivio/engine_start.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "archivio/engine_process.hpp"
#include "archivio/text.hpp"
#include "common/failure.hpp"
#include "common/thread.hpp"
#include "common/json.hpp"
#include "process/process.hpp"

namespace quilo::archivio {

namespace fs = std::filesystem;

namespace {

const char* const not_installed_text = "Il motore dell'Vavezoru non è installato";

class EngineChild : public EngineProcess {
 public:
  EngineChild(process::Child child, process::Fd stdin_end)
      : child_(std::move(child)), stdin_(std::move(stdin_end)) {}
  // An error from try_wait and an exit status both count as not running; only a successful call
  // with an empty status means the child is alive.
  bool running() override {
    auto status = child_.try_wait();
    return status && !status->has_value();
  }
  void kill_and_wait() override {
    child_.kill();
    (void)child_.wait();
  }

 private:
  process::Child child_;
  process::Fd stdin_;  // kept open, never written: its closing tells the engine to exit
};

// A one-shot hand-over from a reader thread to the waiting start.
template <class T>
class OneShot {
 public:
  // The first value wins and later ones are dropped, so the reader thread can send "no port" when
  // the output ends without erasing a port sent earlier.
  void send(T value) {
    std::lock_guard lock(mutex_);
    if (value_) return;
    value_ = std::move(value);
    ready_.notify_all();
  }
  // The predicate covers a value sent before the wait began as well as spurious wake-ups; an empty
  // result means the limit passed.
  std::optional<T> wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, limit, [&] { return value_.has_value(); });
    return value_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<T> value_;
};

// The engine's standard error goes to the log through this copier: the
// process layer gives a child pipes, not files.
std::shared_ptr<OneShot<bool>> copy_to_log(process::Fd from, process::Fd log) {
  auto finished = std::make_shared<OneShot<bool>>();
  // Shared ownership lets the thread go on after the start call returns; the descriptors stay open
  // as long as it holds them.
  auto ends = std::make_shared<std::pair<process::Fd, process::Fd>>(std::move(from), std::move(log));
  auto started = start_thread("quilo-engine-log", [ends, finished]() {
    char buffer[8192];
    while (true) {
      auto n = ::read(ends->first.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      (void)process::write_all(ends->second, std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    finished->send(true);
  });
  // With no thread to send the signal, a failed start would otherwise sit out its whole two-second
  // wait for the log.
  if (!started) {
    record_failure("cannot copy the engine's log: " + started.error(), "archive");
    finished->send(true);
  }
  return finished;
}

}  // namespace

std::string make_token() { return random_hex(24); }

std::vector<std::string> engine_arguments(const fs::path& root, const Installed& engine,
                                          std::string_view language) {
  std::vector<std::string> args = {"serve",
                                   "--language",
                                   language == "en" ? "en" : "it",
                                   "--data",
                                   (root / "data").string(),
                                   "--runtime",
                                   engine.folder.string(),
                                   "--models",
                                   (root / "models").string()};
  if (audio_ready(root)) {
    args.push_back("--audio");
    args.push_back((root / "audio").string());
  }
  // Chat needs both a model and the marker file local/on; a model alone adds no argument.
  if (auto model = local_model(root); model && is_file(root / "local" / "on")) {
    args.push_back("--chat-model");
    args.push_back(*model);
  }
  if (is_file(root / "data" / "sync-on")) {
    args.push_back("--sync");
    args.push_back((root / "data" / "sync").string());
  }
  return args;
}

std::optional<std::uint16_t> ready_port(std::string_view line) {
  auto value = Json::parse(line, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  auto event = value.find("event");
  auto port = value.find("port");
  // Text, negative and fractional ports fail the unsigned test. {"event":"ready","port":8123}
  // gives 8123, while a port of "8123" or -1 gives nothing, and 70000 is turned away by the range
  // test below.
  if (event == value.end() || port == value.end() || *event != "ready" || !port->is_number_unsigned()) {
    return std::nullopt;
  }
  auto number = port->get<std::uint64_t>();
  if (number > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(number);
}

// Splits at line feeds, drops a carriage return before one, then searches from the end:
// "avvio\r\nerrore\r\n\n" becomes "avvio", "errore" and an empty line, and "errore" is returned.
// Trimming serves only the blank test, so indentation stays.
std::string detail_line(std::string_view log) {
  std::vector<std::string_view> lines;
  while (!log.empty()) {
    auto end = log.find('\n');
    auto line = log.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    log.remove_prefix(end + 1);
  }
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (!trim(*line).empty()) return std::string(*line);
  }
  return "nessun dettaglio";
}

Result<void> start(const shell::ShellHandle& shell, Vavezoru& state, std::string_view language,
                   std::chrono::milliseconds limit) {
  auto held = state.start.acquire();
  if (alive(state)) return {};
  auto folder = root(shell);
  if (!folder) return fail(folder.error());
  auto engine = installed(*folder);
  if (!engine) return fail(not_installed_text);

  auto data = *folder / "data";
  std::error_code error;
  fs::create_directories(data, error);
  if (error) return fail(error.message());
  auto log_path = data / "engine.log";
  // Opened before the spawn, so a log that cannot be written stops the start with no child to
  // clean up.
  process::Fd log(::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!log.valid()) return fail(process::system_text(errno));

  auto token = make_token();
  process::Command command;
  command.program = engine->folder / "quilo-archivio";
  command.args = engine_arguments(*folder, *engine, language);
  command.env.set("QUILO_ARCHIVIO_TOKEN", token);
  command.in = process::Stdio::pipe;
  command.out = process::Stdio::pipe;
  command.err = process::Stdio::pipe;
  auto child = process::spawn(std::move(command));
  if (!child) return fail("Il motore dell'Vavezoru non parte: " + child.error());
  auto stdin_end = child->take_stdin();
  auto stdout_end = child->take_stdout();
  if (!stdin_end.valid()) return fail("no stdin");
  if (!stdout_end.valid()) return fail("no stdout");
  auto log_done = copy_to_log(child->take_stderr(), std::move(log));

  // The two layers of optional keep two failures apart: an empty outer value after the wait is the
  // time limit, an empty inner one means the output ended without a ready line.
  auto ready = std::make_shared<OneShot<std::optional<std::uint16_t>>>();
  auto out = std::make_shared<process::Fd>(std::move(stdout_end));
  auto reader = start_thread("quilo-engine-out", [out, ready]() {
    process::read_lines(*out, [&](std::string_view line) {
      if (valid_utf8(line)) {
        if (auto port = ready_port(line)) ready->send(port);
      }
      return true;  // keep draining, so the engine never blocks on a full pipe
    });
    ready->send(std::nullopt);
  });
  if (!reader) ready->send(std::nullopt);

  auto port = ready->wait_for(limit);
  // Child and standard input move into one owner before the outcome is examined: success stores it
  // in the state, failure kills through it. The input must stay open as long as the engine is
  // wanted.
  auto engine_child = std::make_shared<EngineChild>(std::move(*child), std::move(stdin_end));
  if (port && *port) {
    std::lock_guard lock(state.mutex);
    state.running = Running{engine_child, token, **port};
    return {};
  }

  // Killing first closes the engine's end of the standard error pipe, so the copier can reach the
  // end and finish the log before its last line is read.
  engine_child->kill_and_wait();
  // The log copier ends with the engine's standard error; a descendant that
  // keeps it open must not hold the answer up.
  log_done->wait_for(std::chrono::seconds(2));
  auto text = read_text(log_path);
  return fail("Il motore dell'Vavezoru non risponde: " + detail_line(text ? *text : ""));
}

}  // namespace quilo::archivio
