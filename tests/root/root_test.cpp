/*
 * Checks that quilo::root() gives the Quilo folder under HOME, without needing it to exist, and
 * returns an error when HOME is unset, empty or relative; HomeOverride changes HOME for the whole
 * process and restores it when its scope ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "root/root.hpp"

namespace {

// Sets HOME for one test and puts the old value back.
class HomeOverride {
 public:
  explicit HomeOverride(const char* value) {
    // Copied into a string at once, because the pointer from getenv may stop being valid after
    // setenv.
    if (const char* old = std::getenv("HOME")) saved_ = old;
    if (value) {
      ::setenv("HOME", value, 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  ~HomeOverride() {
    if (saved_) {
      ::setenv("HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  HomeOverride(const HomeOverride&) = delete;
  HomeOverride& operator=(const HomeOverride&) = delete;

 private:
  std::optional<std::string> saved_;
};

TEST(Root, IsQuiloUnderHomeEvenWhenMissing) {
  HomeOverride home("/nonexistent/home/someone");
  const auto path = quilo::root();
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(path->string(), "/nonexistent/home/someone/Quilo");
}

TEST(Root, ReadsHomeOnEveryCall) {
  {
    // The inner scope ends this override before the next one saves HOME.
    HomeOverride home("/a");
    EXPECT_EQ(quilo::root()->string(), "/a/Quilo");
  }
  // The trailing slash must not be doubled in the result.
  HomeOverride home("/b/");
  EXPECT_EQ(quilo::root()->string(), "/b/Quilo");
}

TEST(Root, UnusableHomeCountsAsNotSet) {
  // The cast gives the list one element type, which a bare nullptr beside texts would not.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home", "."}) {
    HomeOverride home(value);
    const auto path = quilo::root();
    ASSERT_FALSE(path) << (value ? value : "(unset)");
    EXPECT_EQ(path.error(), "cartella home non trovata");
  }
}

}  // namespace
