/*
 * Runs the debugging protocol over two pipes with one blocking thread for each direction. Callers
 * queue messages in Outgoing and the writer sends them in order; the reader cuts the incoming
 * bytes into frames, parses them and passes them to hand_over. Outgoing is shared by PipeImpl and
 * both threads, so it outlives PipeImpl, whose destructor only signals the writer and does not
 * wait for it.
 */
#include "browser/devtools_pipe.hpp"

#include <errno.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "browser/pipe_frames.hpp"
#include "common/thread.hpp"

namespace quilo::browser {

namespace {

// What the writer thread and the rest share. The browser's input is closed
// when the writer ends, which it does once released or stopped.
struct Outgoing {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> queue;
  bool released = false;  // the last reference to the pipe went: send what is queued, then end
  bool stopped = false;   // the connection ended: send nothing more
};

void run_writer(const std::shared_ptr<Outgoing>& out, process::Fd fd) {
  for (;;) {
    std::string message;
    {
      std::unique_lock lock(out->mutex);
      out->changed.wait(lock, [&] { return out->stopped || out->released || !out->queue.empty(); });
      // A released writer ends only when the queue is empty, so queued messages still go out; a
      // stopped one ends at once.
      if (out->stopped || out->queue.empty()) break;
      message = std::move(out->queue.front());
      out->queue.pop_front();
    }
    // Written without the lock, so a full pipe blocks this thread and not the callers of queue().
    if (!process::write_all(fd, frame(message))) {
      break;
    }
  }
  std::lock_guard lock(out->mutex);
  // Also reached after a failed write: from here on queue() answers false. The descriptor closes
  // when this function returns, which the browser sees as end of file.
  out->stopped = true;
  out->queue.clear();
}

void stop_writer(Outgoing& out) {
  {
    std::lock_guard lock(out.mutex);
    out.stopped = true;
    out.queue.clear();
  }
  out.changed.notify_all();
}

void run_reader(process::Fd fd, std::size_t limit, const std::shared_ptr<Outgoing>& out,
                const std::shared_ptr<PendingTable>& pending, const EventCallback& on_event) {
  PipeFrames frames(limit);
  std::string buffer(64 * 1024, '\0');
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const auto messages = frames.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    // Messages completed before the stream broke are still handed over; the connection ends after
    // them.
    bool bad = frames.broken();
    for (const auto& text : messages) {
      const Json message = Json::parse(text, nullptr, false);
      if (message.is_discarded()) {
        bad = true;
        break;
      }
      hand_over(message, *pending, on_event);
    }
    if (bad) break;
  }
  fd.reset();
  // The writer is stopped before the waiting calls are released, so a caller that wakes up and
  // queues again gets false. The closed event comes last.
  stop_writer(*out);
  pending->close_all();
  if (on_event) on_event(Json{{"method", "closed"}});
}

class PipeImpl final : public DevtoolsSocket {
 public:
  PipeImpl(process::Fd from_browser, std::size_t limit, std::shared_ptr<Outgoing> out)
      : from_browser_(std::move(from_browser)), limit_(limit), out_(std::move(out)) {}

  ~PipeImpl() override {
    {
      std::lock_guard lock(out_->mutex);
      out_->released = true;
    }
    out_->changed.notify_all();
  }

  void start_reader(std::shared_ptr<PendingTable> pending, EventCallback on_event) override {
    // Moves the descriptor out of this object, so start_reader can be called only once. The shared
    // pointer keeps the lambda copyable.
    auto fd = std::make_shared<process::Fd>(std::move(from_browser_));
    auto started = start_thread("quilo-cdp-read", [fd, limit = limit_, out = out_, pending, on_event] {
      run_reader(std::move(*fd), limit, out, pending, on_event);
    });
    if (!started) {
      // Without a reader thread nobody would release the waiting calls, so the ending of
      // run_reader is repeated here.
      stop_writer(*out_);
      pending->close_all();
      if (on_event) on_event(Json{{"method", "closed"}});
    }
  }

  bool queue(std::string message) override {
    {
      std::lock_guard lock(out_->mutex);
      if (out_->stopped) return false;
      out_->queue.push_back(std::move(message));
    }
    out_->changed.notify_all();
    return true;
  }

 private:
  process::Fd from_browser_;
  std::size_t limit_;
  std::shared_ptr<Outgoing> out_;
};

}  // namespace

Result<std::shared_ptr<DevtoolsSocket>> open_pipe(process::Fd to_browser, process::Fd from_browser,
                                                  std::size_t limit) {
  auto out = std::make_shared<Outgoing>();
  auto fd = std::make_shared<process::Fd>(std::move(to_browser));
  // The writer runs from here on, while the browser's output stays in its pipe until start_reader
  // is called.
  auto started = start_thread("quilo-cdp-write", [out, fd] { run_writer(out, std::move(*fd)); });
  if (!started) return fail(started.error());
  return std::shared_ptr<DevtoolsSocket>(std::make_shared<PipeImpl>(std::move(from_browser), limit, out));
}

}  // namespace quilo::browser
