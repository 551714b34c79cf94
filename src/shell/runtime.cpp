#include "shell/runtime.hpp"

#include <pthread.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/thread.hpp"

namespace quilo::shell {

namespace {

constexpr int task_threads = 3;
constexpr int blocking_threads = 8;
constexpr int long_threads = 8;

}  // namespace

// Each pool is an io_context run by threads of its own with our names
// (crash reports name the thread that failed).
// A pool's threads start with its first piece of work: many runs never need
// the blocking pool, and none needs either before the page's first command.
struct Pool {
  boost::asio::io_context io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};
  std::vector<std::thread> threads;
  std::once_flag started;
  int count = 0;
  std::string prefix;

  boost::asio::io_context& running() {
    std::call_once(started, [this] { start(); });
    return io;
  }
  void start() {
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([this, name = prefix + std::to_string(i)] {
        pthread_setname_np(pthread_self(), name.c_str());
        // A task that throws is recorded; the thread goes on serving the pool.
        for (bool done = false; !done;) {
          guarded("pool " + name, [&] {
            io.run();
            done = true;
          });
        }
      });
    }
  }
  void stop() {
    std::call_once(started, [] {});  // a pool that never started stays so
    guard.reset();
    io.stop();
    for (auto& thread : threads) thread.join();
  }
};

struct Runtime::Impl {
  Pool tasks;
  Pool blocking;
  Pool long_work;
};

Runtime& Runtime::get() {
  // Never destroyed: tasks may still be running while the process exits.
  static Runtime* runtime = new Runtime();
  return *runtime;
}

Runtime::Runtime() : impl_(std::make_unique<Impl>()) {
  impl_->tasks.count = task_threads;
  impl_->tasks.prefix = "quilo-task-";
  impl_->blocking.count = blocking_threads;
  impl_->blocking.prefix = "quilo-block-";
  impl_->long_work.count = long_threads;
  impl_->long_work.prefix = "quilo-long-";
}

Runtime::~Runtime() {
  impl_->tasks.stop();
  impl_->blocking.stop();
  impl_->long_work.stop();
}

boost::asio::io_context& Runtime::io() { return impl_->tasks.running(); }

void Runtime::spawn(std::function<void()> task) {
  boost::asio::post(impl_->tasks.running(), std::move(task));
}

void Runtime::spawn_blocking(std::function<void()> work) {
  boost::asio::post(impl_->blocking.running(), std::move(work));
}

void Runtime::spawn_long(std::function<void()> work) {
  boost::asio::post(impl_->long_work.running(), std::move(work));
}

}  // namespace quilo::shell
