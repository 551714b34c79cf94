# Every outside library, found once; areas link the imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# The app opens libvips at its first picture (images/vips_library.hpp), so it
# takes only the headers; the image tests and benchmark link libvips-cpp to
# make and compare their own pictures.
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp)
pkg_check_modules(VIPS_C REQUIRED vips)
add_library(quilo_vips_headers INTERFACE)
target_include_directories(quilo_vips_headers SYSTEM INTERFACE ${VIPS_C_INCLUDE_DIRS})
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
find_package(ZLIB REQUIRED)
find_package(benchmark QUIET)

# GCC ships libbacktrace as a static archive beside its own headers.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libbacktrace.a
  OUTPUT_VARIABLE QUILO_LIBBACKTRACE OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
  OUTPUT_VARIABLE QUILO_GCC_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)
add_library(quilo_libbacktrace INTERFACE)
target_link_libraries(quilo_libbacktrace INTERFACE "${QUILO_LIBBACKTRACE}")
target_include_directories(quilo_libbacktrace SYSTEM INTERFACE "${QUILO_GCC_INCLUDE}")
