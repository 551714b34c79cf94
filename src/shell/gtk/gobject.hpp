#pragma once
// The GLib side of the self-freeing owners (common/owned.hpp): references of
// GObjects, GError out-parameters and the callee-allocated strings the GTK
// backend meets at every step. Logic never calls g_free / g_object_unref /
// g_error_free itself: it holds one of these, so every early return frees
// what it took.
#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

#include "common/owned.hpp"

namespace quilo::shell::gtk {

using quilo::OutParam;
using quilo::Owned;
using quilo::Release;

// Owns one reference of a GObject (WebKitWebView, GInputStream, ...).
template <class T>
class GRef {
 public:
  GRef() = default;
  // Takes over a reference the caller already owns ("transfer full").
  static GRef adopt(T* object) {
    GRef ref;
    ref.object_.reset(object);
    return ref;
  }
  // Adds a reference of its own ("transfer none" values we keep).
  static GRef retain(T* object) {
    if (object != nullptr) g_object_ref(object);
    return adopt(object);
  }
  T* get() const { return object_.get(); }
  T* release() { return object_.release(); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  Owned<T, g_object_unref> object_;
};

// Usage: `GErrorPtr error; call(..., error.out());` then `error.message()`.
class GErrorPtr : public OutParam<GError, g_error_free> {
 public:
  std::string message() const { return *this ? std::string(get()->message) : std::string(); }
};

// A gchar* the callee allocated ("transfer full").
class GCharPtr {
 public:
  GCharPtr() = default;
  explicit GCharPtr(gchar* text) : text_(text) {}
  const gchar* get() const { return text_.get(); }
  std::string str() const { return text_ ? std::string(text_.get()) : std::string(); }
  explicit operator bool() const { return text_ != nullptr; }

 private:
  Owned<gchar, g_free> text_;
};

using GStrvPtr = Owned<gchar*, g_strfreev>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;
using GVariantPtr = Owned<GVariant, g_variant_unref>;

}  // namespace quilo::shell::gtk
