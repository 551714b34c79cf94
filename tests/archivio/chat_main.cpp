// The chat suites ask no real login shell for its PATH (/bin/false prints
// nothing), so only the stand-in `claude` each test puts on PATH can run.
#include <stdlib.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::setenv("SHELL", "/bin/false", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
