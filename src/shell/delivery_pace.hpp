#pragma once
// How many bytes of channel messages one evaluation in the page may carry.
// The page's cost of a batch grows with its bytes (it parses them and hands
// every message to its callback), and a page that is busy for long cannot
// draw: so a batch is sized by bytes, from the time the page says it spent
// on the last large batches, aiming at a short task per batch.
// A fast page gets larger batches (less overhead per message), a slow one
// (a loaded machine, a heavy listener) smaller ones.
#include <chrono>
#include <cstddef>

namespace quilo::shell {

class DeliveryPace {
 public:
  // What one batch aims to cost the page.
  static constexpr std::chrono::microseconds target{8000};
  static constexpr std::size_t first_budget = 64 * 1024;
  static constexpr std::size_t min_budget = 16 * 1024;
  // A page's cost per byte changes with what its listeners do with each
  // message and with its garbage collections: a megabyte of a run's stream
  // lines has taken a page 70 ms, far past a frame, where this stays short.
  static constexpr std::size_t max_budget = 256 * 1024;

  // The bytes the next batch may carry; a message larger than this still
  // goes, alone.
  std::size_t budget() const { return budget_; }

  // The page spent `took` on a batch of `bytes`. Batches much
  // smaller than the budget say more about the fixed cost of a call than
  // about the page's speed, and leave the budget as it is.
  void delivered(std::size_t bytes, std::chrono::microseconds took);

 private:
  std::size_t budget_ = first_budget;
};

}  // namespace quilo::shell
