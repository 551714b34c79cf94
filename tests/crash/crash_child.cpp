// A small program that installs the crash handler and then fails the way its
// second argument says; the crash tests run it as a child process.
//
//   crash_child <application data folder> <how>
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/failure.hpp"
#include "crash/crash.hpp"
#include "shell/shell_handle.hpp"

namespace {

class FolderShell : public quilo::shell::ShellHandle {
 public:
  explicit FolderShell(std::string app_data) { folders_.app_data = std::move(app_data); }
  const quilo::shell::Folders& folders() const override { return folders_; }
  void emit(std::string_view, const quilo::Json&) override {}
  std::shared_ptr<quilo::shell::ShellWindow> window(std::string_view) override { return nullptr; }
  std::vector<std::shared_ptr<quilo::shell::ShellWindow>> windows() override { return {}; }
  bool path_allowed(const std::filesystem::path&) const override { return false; }

 private:
  quilo::shell::Folders folders_;
};

[[gnu::noinline]] void fail_with_exception() {
  throw std::runtime_error("the disk is on fire");  // throw site
}

[[gnu::noinline]] void fail_with_fault() {
  // Not null: the undefined-behaviour checker would stop a null store first.
  // The address is read from a volatile so that the optimiser does not see a
  // store to a constant address (which it reports as out of bounds).
  volatile std::uintptr_t address = 16;
  volatile int* nowhere = reinterpret_cast<volatile int*>(address);
  *nowhere = 1;  // fault site
}

[[gnu::noinline]] void fail_without_text() { throw 42; }

void in_thread(const char* name, void (*body)()) {
  std::thread worker([name, body] {
    if (name != nullptr) pthread_setname_np(pthread_self(), name);
    body();
  });
  worker.join();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: crash_child <folder> <how>\n");
    return 2;
  }
  FolderShell shell(argv[1]);
  quilo::crash::install(shell);
  const std::string_view how = argv[2];
  if (how == "throw") fail_with_exception();
  if (how == "throw-in-named-thread") in_thread("worker", fail_with_exception);
  if (how == "throw-in-unnamed-thread") in_thread(nullptr, fail_with_exception);
  if (how == "throw-without-text") fail_without_text();
  if (how == "segfault") fail_with_fault();
  if (how == "segfault-in-named-thread") in_thread("painter", fail_with_fault);
  if (how == "record-twice") {
    quilo::record_failure("first failure", "command first");
    quilo::record_failure("second failure", "command second");
    return 0;
  }
  if (how == "record-long") {
    std::string message;
    for (int i = 0; i < 10000; ++i) message += "\xC3\xA8";
    quilo::record_failure(message, "command long");
    return 0;
  }
  if (how == "record-racing") {
    // Many threads failing at once: the file must end up as one whole report.
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([t] {
        const std::string message(3000, static_cast<char>('a' + t));
        for (int i = 0; i < 40; ++i) quilo::record_failure(message, "command racing");
      });
    }
    for (auto& thread : threads) thread.join();
    return 0;
  }
  std::fprintf(stderr, "crash_child: unknown way to fail\n");
  return 2;
}
