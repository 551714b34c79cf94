#include "shell/delivery_pace.hpp"

#include <algorithm>

namespace quilo::shell {

void DeliveryPace::delivered(std::size_t bytes, std::chrono::microseconds took) {
  if (bytes < budget_ / 2 || bytes < min_budget) return;
  const double spent = static_cast<double>(std::max<std::chrono::microseconds::rep>(took.count(), 1));
  const double fitting = static_cast<double>(bytes) * static_cast<double>(target.count()) / spent;
  // Halfway towards what would have fitted: one slow batch (a garbage
  // collection in the page) does not collapse the size, a lasting change
  // reaches it within a few batches.
  const double next = (static_cast<double>(budget_) + fitting) / 2;
  budget_ = static_cast<std::size_t>(
      std::clamp(next, static_cast<double>(min_budget), static_cast<double>(max_budget)));
}

}  // namespace quilo::shell
