#include "shell/runtime.hpp"

#include <pthread.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <string>
#include <thread>
#include <vector>

namespace quilo::shell {

namespace {

constexpr int task_threads = 3;
constexpr int blocking_threads = 8;

}  // namespace

struct Runtime::Impl {
  boost::asio::io_context io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};
  std::vector<std::thread> threads;
  boost::asio::thread_pool blocking{blocking_threads};
};

Runtime& Runtime::get() {
  // Never destroyed: tasks may still be running while the process exits.
  static Runtime* runtime = new Runtime();
  return *runtime;
}

Runtime::Runtime() : impl_(std::make_unique<Impl>()) {
  for (int i = 0; i < task_threads; ++i) {
    impl_->threads.emplace_back([this, i] {
      const std::string name = "quilo-task-" + std::to_string(i);
      pthread_setname_np(pthread_self(), name.c_str());
      impl_->io.run();
    });
  }
}

Runtime::~Runtime() {
  impl_->guard.reset();
  impl_->io.stop();
  for (auto& thread : impl_->threads) thread.join();
  impl_->blocking.join();
}

boost::asio::io_context& Runtime::io() { return impl_->io; }

void Runtime::spawn(std::function<void()> task) { boost::asio::post(impl_->io, std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> work) { boost::asio::post(impl_->blocking, std::move(work)); }

}  // namespace quilo::shell
