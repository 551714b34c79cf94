#include "common/test_trust.hpp"

#include <utility>

namespace quilo {

namespace {
// Written once before any thread starts, read afterwards.
TestTrust trust;
}  // namespace

void set_test_trust(TestTrust value) { trust = std::move(value); }

const TestTrust& test_trust() { return trust; }

}  // namespace quilo
