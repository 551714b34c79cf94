// A small application for the lifetime tests: starts the child warden (unless
// told not to), starts children the way the areas do, prints them as
//   "<group> <lone> <kept>"
// (a group that ends with it, a lone child that ends with it, a group the
// user keeps), waits for the end of its standard input, then ends as its first
// argument says:
//   wait        until killed
//   exit        returns from main with the children still running
//   fault       a fatal signal whose handler stops the children, no warden
//   churn-wait  first starts and reaps more children than the table holds
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "process/process.hpp"

namespace {

using quilo::process::Command;

Command sleeper(std::string script, bool own_group) {
  Command command;
  command.program = "/bin/sh";
  command.args = {"-c", std::move(script)};
  command.own_group = own_group;
  return command;
}

void on_fault(int signal) {
  quilo::process::signal_children_now(SIGTERM);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string_view mode = argv[1];
  if (mode == "fault") {
    ::signal(SIGSEGV, on_fault);
  } else if (auto warden = quilo::process::start_child_warden(); !warden) {
    std::fprintf(stderr, "warden: %s\n", warden.error().c_str());
    return 1;
  }
  if (mode == "churn-wait") {
    for (int i = 0; i < 1030; ++i) {
      Command quick;
      quick.program = "/bin/true";
      quick.own_group = i % 2 == 0;
      auto child = quilo::process::spawn(std::move(quick));
      if (!child || !child->wait()) return 1;
    }
  }
  // The group's second sleep is a grandchild: it must end with its group.
  auto group = quilo::process::spawn(sleeper("sleep 300 & sleep 300; wait", true));
  // The lone child is the sleep itself, so that stopping it leaves no
  // grandchild running on the test machine.
  auto lone = quilo::process::spawn(sleeper("exec sleep 300", false));
  auto kept_command = sleeper("sleep 300", true);
  kept_command.ends_with_app = false;
  auto kept = quilo::process::spawn(std::move(kept_command));
  if (!group || !lone || !kept) return 1;
  std::printf("%d %d %d\n", group->pid(), lone->pid(), kept->pid());
  std::fflush(stdout);
  char byte = 0;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  if (mode == "exit") return 0;
  if (mode == "fault") {
    ::raise(SIGSEGV);
    return 1;
  }
  for (;;) ::pause();
}
