#pragma once
// Child processes. Every child of the application is started through here.
//
// child.hpp        Command (program, arguments, folder, environment, standard
//                  streams as null/pipe/inherit, own process group, PATH
//                  look-up), spawn(), Child (pid, pipe ends, try_wait, wait,
//                  kill of the child alone), ExitStatus.
// environment.hpp  Environment: the inherited variables, changed before start.
// lines.hpp        read_lines / read_all for reader threads (the UTF-8 checks
//                  and trimming for what they read are in common/text.hpp).
// drain.hpp        Drain (a stream read to its end on its own thread, waited
//                  for until a deadline) and wait_within (poll, kill at limit).
// bounded.hpp      output_within / finish_within: short calls, polled every
//                  25 ms, killed and reaped at their limit.
// search_path.hpp  login_shell, login_path (once, 5 s), spawn_path.
// group.hpp        run_kill, terminate_group (`kill -TERM -- -<pgid>`).
// lifetime.hpp     children end with the application: the table of groups
//                  and pids, the child warden, the crash handler's stop.
//
// Typical long-running child in a group of its own:
//   process::Command command;
//   command.program = "/usr/bin/node";
//   command.args = {"server.js"};
//   command.cwd = folder;
//   if (auto path = process::spawn_path()) command.env.set("PATH", *path);
//   command.out = command.err = process::Stdio::pipe;
//   command.own_group = true;
//   auto child = process::spawn(std::move(command));   // error: system text
//   ... read child->take_stdout() with read_lines on a thread ...
//   process::terminate_group(child->pid());             // stop the group
//   child->wait();
#include "common/text.hpp"
#include "process/bounded.hpp"
#include "process/child.hpp"
#include "process/drain.hpp"
#include "process/environment.hpp"
#include "process/fd.hpp"
#include "process/group.hpp"
#include "process/lifetime.hpp"
#include "process/lines.hpp"
#include "process/search_path.hpp"
