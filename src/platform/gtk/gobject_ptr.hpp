#pragma once
// Owning handles for GLib, GObject and WebKit values: every reference we take is released by
// exactly one destructor.
#include <memory>

#include <glib-object.h>
#include <glib.h>

namespace kivo::platform {

struct GObjectUnref {
    void operator()(gpointer p) const { if (p) g_object_unref(p); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a reference that the caller already owns (a "transfer full" return).
template <class T>
GObjectPtr<T> adopt(T* p) { return GObjectPtr<T>(p); }
// Adds a reference of our own to a borrowed pointer.
template <class T>
GObjectPtr<T> retain(T* p) { return GObjectPtr<T>(p ? static_cast<T*>(g_object_ref(p)) : nullptr); }

struct GErrorFree {
    void operator()(GError* e) const { if (e) g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFreeDeleter {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GBytesUnref {
    void operator()(GBytes* b) const { if (b) g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GStrvFree {
    void operator()(gchar** v) const { g_strfreev(v); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

}  // namespace kivo::platform
