#pragma once
// The Claude Code runner: the commands the front end calls and the services
// other areas use. Each header says its arguments and every error text.
//
// Commands                       header            run mode
//   claude_run                   run_request.hpp   call
//   claude_stop                  runs.hpp          call      (stop_run)
//   claude_prompt_run            prompt_run.hpp    call
//   claude_open_terminal         terminal.hpp      call
//   claude_status                status.hpp        blocking task
//   claude_mcp_servers           mcp.hpp           blocking task
//   claude_mcp_add               mcp.hpp           blocking task
//   claude_mcp_remove            mcp.hpp           blocking task
//   claude_plugins               mcp.hpp           blocking task
//   claude_quote_draft           quote_draft.hpp   blocking task
//
// Services for other areas
//   spawn_run, run_print, stop_prints, stop_all   runs.hpp
//   workdir (the folder gate)                     folder_gate.hpp
//   spawn_path                                    process/search_path.hpp
//   locate, claude_command                        tool.hpp
#include "claude/folder_gate.hpp"
#include "claude/mcp.hpp"
#include "claude/prompt_run.hpp"
#include "claude/quote_draft.hpp"
#include "claude/run_request.hpp"
#include "claude/runs.hpp"
#include "claude/status.hpp"
#include "claude/terminal.hpp"
#include "claude/tool.hpp"
#include "process/search_path.hpp"
