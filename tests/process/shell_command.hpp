#pragma once
// A child that runs a small /bin/sh script.
#include <string>

#include "process/child.hpp"

namespace quilo::testing {

inline process::Command shell_command(std::string script, bool own_group = false) {
  process::Command command;
  command.program = "/bin/sh";
  command.args = {"-c", std::move(script)};
  command.own_group = own_group;
  return command;
}

}  // namespace quilo::testing
