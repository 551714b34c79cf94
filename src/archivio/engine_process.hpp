#pragma once
// The engine child as the archive state sees it: whether it still runs, and a
// forced stop. Dropping the object closes the engine's standard input, which
// the engine takes as the signal to exit.
namespace quilo::archivio {

class EngineProcess {
 public:
  virtual ~EngineProcess() = default;
  // Asks without waiting; false when it ended or its state cannot be read.
  virtual bool running() = 0;
  // SIGKILL to the engine, then reaps it; failures are ignored.
  virtual void kill_and_wait() = 0;
};

}  // namespace quilo::archivio
