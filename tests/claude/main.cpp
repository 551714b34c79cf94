// The runner's tests ask no real login shell for its PATH: /bin/false prints
// nothing, so children get the PATH each test sets up, and a real `claude`
// that might be installed somewhere on the login PATH is never started.
#include <stdlib.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::setenv("SHELL", "/bin/false", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
