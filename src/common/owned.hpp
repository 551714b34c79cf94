#pragma once
// Self-freeing owners for C handles. A C library's handle is held in an
// `Owned<T, release>` named with the library's own release function, so
// every early return frees what was taken and logic never calls the release
// function itself:
//
//   Owned<CURL, curl_easy_cleanup> handle(curl_easy_init());
//   Owned<archive, archive_read_free> reader(archive_read_new());
//   Owned<GFile, g_object_unref> file(g_file_new_for_path(path));
//   Owned<gchar, g_free> text(g_strdup_printf(...));
//
// A null handle is never passed to the release function. This header needs no
// library headers of its own; the release function's library is included by
// the user. The GLib conveniences built on it (references taken with
// g_object_ref, GError out-parameters) are in shell/gtk/gobject.hpp.
#include <memory>

namespace quilo {

// Frees one C handle with `release`.
template <auto release>
struct Release {
  template <class T>
  void operator()(T* handle) const {
    if (handle != nullptr) release(handle);
  }
};

template <class T, auto release>
using Owned = std::unique_ptr<T, Release<release>>;

// For C calls that hand a new handle back through a `T**` out-parameter:
//   OutParam<GError, g_error_free> error;  call(..., error.out());
// The handle, if any, is freed with `release` when the holder goes.
template <class T, auto release>
class OutParam {
 public:
  OutParam() = default;
  OutParam(const OutParam&) = delete;
  OutParam& operator=(const OutParam&) = delete;
  ~OutParam() { Release<release>{}(raw_); }

  T** out() { return &raw_; }
  T* get() const { return raw_; }
  T* operator->() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }

 private:
  T* raw_ = nullptr;
};

}  // namespace quilo
