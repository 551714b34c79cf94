#pragma once
// Self-freeing owners for the C handles of GLib, GIO, GTK and WebKit. Logic
// never calls g_free / g_object_unref / g_error_free itself: it holds one of
// these, so every early return and exception path frees what it took.
#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

namespace quilo::shell::gtk {

// Frees a C handle with its own release function: `Owned<GUri, g_uri_unref>`.
template <auto release>
struct Release {
  template <class T>
  void operator()(T* handle) const {
    if (handle != nullptr) release(handle);
  }
};
template <class T, auto release>
using Owned = std::unique_ptr<T, Release<release>>;

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};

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
  std::unique_ptr<T, GObjectUnref> object_;
};

struct GErrorFree {
  void operator()(GError* error) const {
    if (error != nullptr) g_error_free(error);
  }
};

// Usage: `GErrorPtr error; call(..., error.out());` then `error.message()`.
class GErrorPtr {
 public:
  GError** out() { return &raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  std::string message() const { return raw_ != nullptr ? raw_->message : std::string(); }
  ~GErrorPtr() { GErrorFree{}(raw_); }
  GErrorPtr() = default;
  GErrorPtr(const GErrorPtr&) = delete;
  GErrorPtr& operator=(const GErrorPtr&) = delete;

 private:
  GError* raw_ = nullptr;
};

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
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
  std::unique_ptr<gchar, GFree> text_;
};

struct GStrvFree {
  void operator()(gchar** list) const { g_strfreev(list); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const {
    if (bytes != nullptr) g_bytes_unref(bytes);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GVariantUnref {
  void operator()(GVariant* value) const {
    if (value != nullptr) g_variant_unref(value);
  }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GSourceRemove {
  void operator()(GSource* source) const {
    if (source != nullptr) {
      g_source_destroy(source);
      g_source_unref(source);
    }
  }
};
using GSourcePtr = std::unique_ptr<GSource, GSourceRemove>;

}  // namespace quilo::shell::gtk
