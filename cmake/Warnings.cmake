# Warnings as errors for our own code only (generated and third-party code is exempt).
add_library(quilo_warnings INTERFACE)
target_compile_options(quilo_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Werror
  -Wno-missing-field-initializers)
