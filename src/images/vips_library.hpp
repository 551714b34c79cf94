#pragma once
// libvips, opened on the first picture instead of linked into the app: its
// decoders bring dozens of libraries with them (SVG, FITS, EXR, HDF5, FFTW,
// TLS...) that every start would otherwise map for one command. The calls
// used are looked up by name into a table typed from the installed headers,
// so a changed signature fails the build, not the call.
#include <vips/vips.h>

#include "common/result.hpp"

namespace quilo::images {

struct VipsCalls {
  decltype(&vips_error_buffer_copy) error_buffer_copy;
  decltype(&vips_format_sizeof) format_sizeof;
  decltype(&vips_image_get_width) width;
  decltype(&vips_image_get_height) height;
  decltype(&vips_image_get_bands) bands;
  decltype(&vips_image_get_format) format;
  decltype(&vips_image_get_interpretation) interpretation;
  decltype(&vips_image_get_data) data;
  decltype(&vips_image_copy_memory) copy_memory;
  decltype(&vips_pngload_buffer) pngload_buffer;
  decltype(&vips_jpegload_buffer) jpegload_buffer;
  decltype(&vips_webpload_buffer) webpload_buffer;
  decltype(&vips_tiffload_buffer) tiffload_buffer;
  decltype(&vips_magickload_buffer) magickload_buffer;
  decltype(&vips_autorot) autorot;
  decltype(&vips_colourspace) colourspace;
  decltype(&vips_extract_band) extract_band;
  decltype(&vips_cast) cast;
  decltype(&vips_premultiply) premultiply;
  decltype(&vips_unpremultiply) unpremultiply;
  decltype(&vips_resize) resize;
  decltype(&vips_embed) embed;
  decltype(&vips_bandjoin_const1) bandjoin_const1;
};

// The library's file name, as the loader looks it up: the ABI the headers
// were built for.
inline constexpr const char* vips_library_name = "libvips.so.42";

// The calls, with libvips loaded and started by the first caller (once, from
// whichever thread); the user-facing text when it is missing, of another ABI
// or does not start. QUILO_VIPS_LIBRARY names another file to load instead
// (the tests use it to see the app without libvips).
Result<const VipsCalls*> vips_calls();

}  // namespace quilo::images
