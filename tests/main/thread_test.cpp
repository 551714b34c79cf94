// Threads of the app: what escapes a dedicated thread or a pool task is
// recorded, never the end of the process, and each thread carries its name.
#include <pthread.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/thread.hpp"
#include "shell/runtime.hpp"

namespace quilo {
namespace {

using namespace std::chrono_literals;

struct Recorded {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, std::string>> failures;
};

Recorded& recorded() {
  static Recorded instance;
  return instance;
}

void record(const std::string& message, const std::string& place) {
  std::lock_guard lock(recorded().mutex);
  recorded().failures.emplace_back(message, place);
  recorded().changed.notify_all();
}

class Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard lock(recorded().mutex);
    recorded().failures.clear();
    set_failure_recorder(record);
  }
  void TearDown() override { set_failure_recorder(nullptr); }

  std::vector<std::pair<std::string, std::string>> wait_for(std::size_t count) {
    std::unique_lock lock(recorded().mutex);
    recorded().changed.wait_for(lock, 10s, [&] { return recorded().failures.size() >= count; });
    return recorded().failures;
  }
};

TEST_F(Threads, WhatEscapesADedicatedThreadIsRecordedWithItsName) {
  struct Case {
    const char* name;
    std::function<void()> body;
    std::pair<std::string, std::string> failure;
  };
  const Case cases[] = {
      {"quilo-thrower",
       [] { throw std::runtime_error("broken pipe reader"); },
       {"broken pipe reader", "thread quilo-thrower"}},
      {"quilo-int", [] { throw 42; }, {"unknown exception", "thread quilo-int"}},
  };
  std::size_t count = 0;
  for (const auto& c : cases) {
    ASSERT_TRUE(start_thread(c.name, c.body));
    auto failures = wait_for(++count);
    ASSERT_EQ(failures.size(), count) << c.name;
    EXPECT_EQ(failures.back(), c.failure);
  }
  // The system keeps 15 bytes of a name.
  std::promise<std::string> seen;
  ASSERT_TRUE(start_thread("quilo-a-name-longer-than-fifteen", [&] {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen.set_value(name);
  }));
  auto name = seen.get_future();
  ASSERT_EQ(name.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(name.get(), "quilo-a-name-lo");
}

TEST_F(Threads, APoolTaskThatThrowsIsRecordedAndThePoolGoesOn) {
  auto& runtime = shell::Runtime::get();
  for (int round = 0; round < 3; ++round) {
    // More throwing tasks than the pools have threads: a thread that died
    // with its task would leave later work waiting for ever.
    for (int i = 0; i < 10; ++i) {
      runtime.spawn_blocking([] { throw std::runtime_error("blocking task"); });
      runtime.spawn([] { throw 7; });
      runtime.spawn_long([] { throw std::runtime_error("long task"); });
    }
  }
  auto failures = wait_for(90);
  EXPECT_EQ(failures.size(), 90u);
  for (auto work : {&shell::Runtime::spawn_blocking, &shell::Runtime::spawn, &shell::Runtime::spawn_long}) {
    std::promise<void> ran;
    (runtime.*work)([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
  }
  auto value = runtime.blocking([]() -> int { throw std::runtime_error("answered as an exception"); });
  EXPECT_THROW(value.get(), std::runtime_error);
}

}  // namespace
}  // namespace quilo
