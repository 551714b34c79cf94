#pragma once
// The async runtime: a few threads running an io_context for tasks (socket
// work, coroutines), and a separate pool for blocking work (keychain, child
// processes' short calls, image encoding) so it never starves the tasks.
#include <boost/asio/io_context.hpp>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace quilo::shell {

class Runtime {
 public:
  // The process-wide runtime; each pool starts its threads on its first work.
  static Runtime& get();

  boost::asio::io_context& io();

  // Runs `task` on a runtime thread.
  void spawn(std::function<void()> task);
  // Runs `work` on the blocking pool.
  void spawn_blocking(std::function<void()> work);
  // Runs `work` on the pool for long blocking work (minutes), kept apart so
  // that the short blocking calls (keyring, files) never wait behind it.
  void spawn_long(std::function<void()> work);

  // Runs `work` on the blocking pool and hands back its result.
  template <class F>
  auto blocking(F work) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    spawn_blocking([promise, work = std::move(work)]() mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          work();
          promise->set_value();
        } else {
          promise->set_value(work());
        }
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
    return future;
  }

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

 private:
  Runtime();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quilo::shell
