#pragma once
// The command table in groups, one file per subsystem; adding a command is one
// row in its group.
#include <span>

#include "main/command_row.hpp"

namespace quilo::app {

std::span<const CommandRow> shell_rows();    // the shell's own services
std::span<const CommandRow> claude_rows();   // the Claude Code runner
std::span<const CommandRow> project_rows();  // project folders and previews
std::span<const CommandRow> review_rows();   // site review
std::span<const CommandRow> archive_rows();  // the document archive

}  // namespace quilo::app
