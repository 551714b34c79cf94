# Warnings for our own code only (generated and third-party code is exempt),
# as errors in the test and CI builds (QUILO_WERROR): a user's build with a
# newer compiler that warns about something new still builds.
# GCC 12's optimiser reports false maybe-uninitialized (through std::optional)
# and restrict (through std::string concatenation) faults in optimised builds;
# they stay warnings there rather than stopping the build.
add_library(quilo_warnings INTERFACE)
target_compile_options(quilo_warnings INTERFACE
  -Wall -Wextra -Wpedantic
  -Wno-missing-field-initializers)
if(QUILO_WERROR)
  target_compile_options(quilo_warnings INTERFACE
    -Werror -Wno-error=maybe-uninitialized -Wno-error=restrict)
endif()
