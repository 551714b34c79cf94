#include "shell/runtime.hpp"

#include <pthread.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <string>
#include <thread>
#include <vector>

namespace quilo::shell {

namespace {

constexpr int task_threads = 3;
constexpr int blocking_threads = 8;

}  // namespace

// Two pools, each an io_context run by threads of its own with our names
// (crash reports name the thread that failed).
struct Pool {
  boost::asio::io_context io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};
  std::vector<std::thread> threads;

  void start(int count, const std::string& prefix) {
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([this, name = prefix + std::to_string(i)] {
        pthread_setname_np(pthread_self(), name.c_str());
        io.run();
      });
    }
  }
  void stop() {
    guard.reset();
    io.stop();
    for (auto& thread : threads) thread.join();
  }
};

struct Runtime::Impl {
  Pool tasks;
  Pool blocking;
};

Runtime& Runtime::get() {
  // Never destroyed: tasks may still be running while the process exits.
  static Runtime* runtime = new Runtime();
  return *runtime;
}

Runtime::Runtime() : impl_(std::make_unique<Impl>()) {
  impl_->tasks.start(task_threads, "quilo-task-");
  impl_->blocking.start(blocking_threads, "quilo-block-");
}

Runtime::~Runtime() {
  impl_->tasks.stop();
  impl_->blocking.stop();
}

boost::asio::io_context& Runtime::io() { return impl_->tasks.io; }

void Runtime::spawn(std::function<void()> task) { boost::asio::post(impl_->tasks.io, std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> work) {
  boost::asio::post(impl_->blocking.io, std::move(work));
}

}  // namespace quilo::shell
