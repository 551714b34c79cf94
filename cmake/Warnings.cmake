# Warnings as errors for our own code only (generated and third-party code is exempt).
# GCC 12's optimiser reports false maybe-uninitialized (through std::optional)
# and restrict (through std::string concatenation) faults in optimised builds;
# they stay warnings there rather than stopping the build.
add_library(quilo_warnings INTERFACE)
target_compile_options(quilo_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Werror
  -Wno-missing-field-initializers
  -Wno-error=maybe-uninitialized -Wno-error=restrict)
