#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/failure.hpp"
#include "crash/crash.hpp"
#include "crash/report_writer.hpp"
#include "process/lifetime.hpp"

namespace quilo::crash {

namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t alternate_stack_size = 256 * 1024;

std::terminate_handler previous_terminate = nullptr;
struct sigaction previous_actions[sizeof fatal_signals / sizeof fatal_signals[0]];
std::atomic<bool> handlers_installed{false};

// The first fatal failure writes the report; what it sets off afterwards (the
// abort after an uncaught exception, a second thread faulting) does not
// replace it.
std::atomic<bool> fatal_reported{false};

const char* signal_message(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "fatal signal SIGSEGV (invalid memory access)";
    case SIGBUS:
      return "fatal signal SIGBUS (bus error)";
    case SIGILL:
      return "fatal signal SIGILL (illegal instruction)";
    case SIGFPE:
      return "fatal signal SIGFPE (arithmetic error)";
    case SIGABRT:
      return "fatal signal SIGABRT (aborted)";
    default:
      return "fatal signal";
  }
}

void on_signal(int signal, siginfo_t* info, void* context) {
  if (!fatal_reported.exchange(true)) detail::write_report(signal_message(signal), nullptr, true);
  // The children go down with the application; the warden follows up with
  // SIGKILL for any that outlast its grace.
  process::signal_children_now(SIGTERM);
  std::size_t i = 0;
  while (fatal_signals[i] != signal) ++i;
  const struct sigaction& previous = previous_actions[i];
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
      previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  // The default action: a fault re-raises when the handler returns, a sent
  // signal needs raising again.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void on_terminate() {
  std::string message = "panic";
  if (const auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      message = e.what();
    } catch (const std::string& text) {
      message = text;
    } catch (const char* text) {
      message = text != nullptr ? text : "panic";
    } catch (...) {
      message = "panic";  // a payload without text
    }
  }
  if (!fatal_reported.exchange(true)) detail::write_report(message.c_str(), nullptr, false);
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

void on_failure(const std::string& message, const std::string& place) {
  detail::write_report(message.c_str(), place.c_str(), false);
}

// A thread that already has an alternate stack (the sanitizers give every
// thread one) keeps it.
void ensure_alternate_stack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
  stack_t stack{};
  stack.ss_sp = std::malloc(alternate_stack_size);  // lives as long as the thread
  if (stack.ss_sp == nullptr) return;
  stack.ss_size = alternate_stack_size;
  ::sigaltstack(&stack, nullptr);
}

}  // namespace

void install(const shell::ShellHandle& shell) {
  const std::filesystem::path folder = shell.folders().app_data;
  if (folder.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  detail::prepare((folder / "crash-report.txt").c_str());
  if (handlers_installed.exchange(true)) return;

  previous_terminate = std::set_terminate(on_terminate);
  ensure_alternate_stack();
  for (std::size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i) {
    struct sigaction action {};
    action.sa_sigaction = on_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(fatal_signals[i], &action, &previous_actions[i]);
  }
  set_failure_recorder(on_failure);
}

}  // namespace quilo::crash
