#pragma once
// A stream read to its end on a thread of its own, and waiting for a child to
// end within a time limit. The pieces that every bounded call is made of.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "process/child.hpp"
#include "process/fd.hpp"

namespace quilo::process {

using Clock = std::chrono::steady_clock;

struct Drained {
  std::string bytes;
  bool read_error = false;  // the bytes read before the error are kept
};

class Drain {
 public:
  // Starts the reader thread; fails with the system's text when no thread can
  // be created.
  static Result<Drain> start(Fd fd);

  // The whole stream once it has ended, or, when `deadline` passes first, what
  // has been read so far with `complete` false. The thread is never joined: it
  // ends on its own when the last writer closes the pipe, so a descendant that
  // keeps the pipe open delays nobody past the deadline.
  struct Outcome {
    Drained drained;
    bool complete = false;
  };
  Outcome wait_until(Clock::time_point deadline);

 private:
  struct Shared;
  explicit Drain(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

// Polls `child` every `interval` (the first look at once) until it ends or
// `limit` has passed since `started`. Answers its status, or nothing after the
// child was killed and reaped at the limit: SIGKILL to its whole group when it
// leads one (`own_group`), else to the child itself. A failing exit check
// kills and reaps the child and answers that error's text.
Result<std::optional<ExitStatus>> wait_within(Child& child, Clock::time_point started, Clock::duration limit,
                                              Clock::duration interval, bool leads_group);

}  // namespace quilo::process
