/*
 * Pairs each kind of GLib value with the function that releases it, so an early return frees it
 * too.
 */
#pragma once
// Self-freeing holders for the GLib values these plug-ins use.
#include <gio/gio.h>

#include <memory>

namespace quilo::shell::gio {

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct TextFree {
  void operator()(gchar* text) const { g_free(text); }
};
struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};

// A holder takes over a reference its creator already owns; `unique_ptr` skips the deleter for
// null.
template <class T>
using Object = std::unique_ptr<T, Unref>;
using Error = std::unique_ptr<GError, ErrorFree>;
using Text = std::unique_ptr<gchar, TextFree>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;

}  // namespace quilo::shell::gio
