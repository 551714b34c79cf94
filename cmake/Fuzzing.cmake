# The fuzzing configuration (QUILO_FUZZ=ON, clang): every library is built with
# libFuzzer's coverage and ASan + UBSan; the targets under fuzz/ link libFuzzer.
#
# GCC 12's <expected> (Result) is guarded by __cpp_concepts >= 202002L, the
# value of full C++20 concepts including conditionally trivial special
# members. clang 16 implements those members but still reports 201907L, so
# the value is set to what the library needs. clang 14 lacks them and cannot
# build this code at all.
if(NOT QUILO_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "QUILO_FUZZ needs clang 16 or later (CXX=clang++-16)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined -gline-tables-only
                    -Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L)
add_link_options(-fsanitize=address,undefined)
