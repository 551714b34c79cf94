/*
 * Fills a table of libvips function pointers at run time and hands every caller the same one.
 * vips_calls runs load once and keeps its outcome. load opens the library, compares its ABI with
 * the headers', resolves the functions and only then starts libvips, so a library that does not
 * fit is turned away before it is initialised. Each failure comes back as text for the user.
 */
#include "images/vips_library.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace quilo::images {

namespace {

// Current minus age is the number in the library's file name on Linux: 60 and 18, for instance,
// would give 42. It has to agree with vips_library_name, so new headers with another ABI stop the
// build here until both are changed.
static_assert(VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE == 42, "the headers are for another libvips ABI");

constexpr const char* unavailable = "ottimizzazione delle immagini non disponibile: ";

// The slot's own type drives the cast, since dlsym returns an untyped pointer. A missing symbol
// leaves the slot null and gives false.
template <class Function>
bool find(void* library, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(::dlsym(library, name));
  return slot != nullptr;
}

// Looks `function` up by its own name into `slot`, typed as the header
// declares it.
#define QUILO_FIND_VIPS(slot, function) find<decltype(&function)>(library, #function, slot)

Result<VipsCalls> load() {
  const char* override_name = std::getenv("QUILO_VIPS_LIBRARY");
  // A variable that is set but empty counts as not set.
  const std::string name =
      override_name != nullptr && *override_name != '\0' ? override_name : vips_library_name;
  // Never closed: libvips keeps its threads and registered types until exit.
  void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return fail(std::string(unavailable) + "manca la libreria libvips (" + name + ")");
  const auto incompatible = [&] {
    return fail(std::string(unavailable) + "la libreria libvips installata non è compatibile (" + name + ")");
  };

  // These three serve only while loading, so they stay out of the table.
  decltype(&vips_version) version = nullptr;
  decltype(&vips_init) init = nullptr;
  decltype(&vips_cache_set_max) cache_set_max = nullptr;
  if (!QUILO_FIND_VIPS(version, vips_version) || !QUILO_FIND_VIPS(init, vips_init) ||
      !QUILO_FIND_VIPS(cache_set_max, vips_cache_set_max)) {
    return incompatible();
  }
  // What VIPS_INIT checks: the library's ABI is the one of the headers.
  if (version(3) - version(5) != VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE) return incompatible();

  // The chain stops at the first missing name and leaves the later slots null. Such a table is
  // never returned, so callers can use each pointer without testing it. A new member of VipsCalls
  // needs its own lookup here, or it stays null.
  VipsCalls calls{};
  const bool found =
      QUILO_FIND_VIPS(calls.error_buffer_copy, vips_error_buffer_copy) &&
      QUILO_FIND_VIPS(calls.format_sizeof, vips_format_sizeof) &&
      QUILO_FIND_VIPS(calls.width, vips_image_get_width) &&
      QUILO_FIND_VIPS(calls.height, vips_image_get_height) &&
      QUILO_FIND_VIPS(calls.bands, vips_image_get_bands) &&
      QUILO_FIND_VIPS(calls.format, vips_image_get_format) &&
      QUILO_FIND_VIPS(calls.interpretation, vips_image_get_interpretation) &&
      QUILO_FIND_VIPS(calls.data, vips_image_get_data) &&
      QUILO_FIND_VIPS(calls.copy_memory, vips_image_copy_memory) &&
      QUILO_FIND_VIPS(calls.pngload_buffer, vips_pngload_buffer) &&
      QUILO_FIND_VIPS(calls.jpegload_buffer, vips_jpegload_buffer) &&
      QUILO_FIND_VIPS(calls.webpload_buffer, vips_webpload_buffer) &&
      QUILO_FIND_VIPS(calls.tiffload_buffer, vips_tiffload_buffer) &&
      QUILO_FIND_VIPS(calls.magickload_buffer, vips_magickload_buffer) &&
      QUILO_FIND_VIPS(calls.autorot, vips_autorot) && QUILO_FIND_VIPS(calls.colourspace, vips_colourspace) &&
      QUILO_FIND_VIPS(calls.extract_band, vips_extract_band) && QUILO_FIND_VIPS(calls.cast, vips_cast) &&
      QUILO_FIND_VIPS(calls.premultiply, vips_premultiply) &&
      QUILO_FIND_VIPS(calls.unpremultiply, vips_unpremultiply) &&
      QUILO_FIND_VIPS(calls.resize, vips_resize) && QUILO_FIND_VIPS(calls.embed, vips_embed) &&
      QUILO_FIND_VIPS(calls.bandjoin_const1, vips_bandjoin_const1);
  if (!found) return incompatible();

  // vips_init returns 0 on success. It has to run before any other libvips operation, the cache
  // setting below included.
  if (init("quilo") != 0) return fail(std::string(unavailable) + "libvips non si avvia");
  // Every call decodes its own bytes once: a cache would only hold memory.
  cache_set_max(0);
  return calls;
}

#undef QUILO_FIND_VIPS

}  // namespace

Result<const VipsCalls*> vips_calls() {
  // Initialising a local static runs load once, while other threads arriving meanwhile wait for
  // it. A failure is kept too: libvips installed while the app runs is found only after a restart.
  static const Result<VipsCalls> loaded = load();
  if (!loaded) return fail(loaded.error());
  // Points into the static above, so callers neither own nor free the table.
  return &*loaded;
}

}  // namespace quilo::images
