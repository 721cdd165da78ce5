#pragma once
// Owning handles for GLib, GObject and WebKit values: every reference we take is released by
// exactly one destructor, and every piece of our own data handed to a C API as user data is
// freed by exactly one notifier. Nothing else in the backend releases a handle by hand.
#include <memory>
#include <utility>

#include <glib-object.h>
#include <glib.h>

namespace kivo::platform {

// The one deleter: calls `Release` on a handle that is there.
template <auto Release>
struct Releaser {
    template <class T>
    void operator()(T* p) const {
        if (p) Release(p);
    }
};

template <class T, auto Release>
using Owned = std::unique_ptr<T, Releaser<Release>>;

// The table of handles, by what releases them.
template <class T>
using GObjectPtr = Owned<T, g_object_unref>;  // any GObject: widgets' peers, WebKit and JSC objects
using GErrorPtr = Owned<GError, g_error_free>;
template <class T = gchar>
using GFreePtr = Owned<T, g_free>;  // memory a function returns for g_free
using GCharPtr = GFreePtr<gchar>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;
using GStrvPtr = Owned<gchar*, g_strfreev>;

// A GSList of strings that are g_free'd with it (a file chooser's file names).
inline void free_string_list(GSList* list) { g_slist_free_full(list, g_free); }
using GStringListPtr = Owned<GSList, free_string_list>;

#ifdef __WEBKIT_H__
// The window's process (the web process's extension cannot include these headers): the
// toolkit's and WebKit's boxed types.
using GdkEventPtr = Owned<GdkEvent, gdk_event_free>;
using UserScriptPtr = Owned<WebKitUserScript, webkit_user_script_unref>;
using ApplicationInfoPtr = Owned<WebKitApplicationInfo, webkit_application_info_unref>;
#endif

// Takes a reference that the caller already owns (a "transfer full" return).
template <class T>
GObjectPtr<T> adopt(T* p) {
    return GObjectPtr<T>(p);
}
// Adds a reference of our own to a borrowed pointer.
template <class T>
GObjectPtr<T> retain(T* p) {
    return GObjectPtr<T>(p ? static_cast<T*>(g_object_ref(p)) : nullptr);
}
// The same reference, shared: for a callback that must be copyable (std::function).
template <class T>
std::shared_ptr<T> share(GObjectPtr<T> p) {
    return std::shared_ptr<T>(p.release(), typename GObjectPtr<T>::deleter_type{});
}

// An owning pointer as a C function's "transfer full" out-parameter: `f(..., out(error))`. The
// pointer holds what the function stored once the call's full expression is over.
template <class Ptr>
class OutParam {
public:
    explicit OutParam(Ptr& owner) : owner_(owner) {}
    OutParam(const OutParam&) = delete;
    OutParam& operator=(const OutParam&) = delete;
    ~OutParam() { owner_.reset(raw_); }
    operator typename Ptr::pointer *() { return &raw_; }

private:
    Ptr& owner_;
    typename Ptr::pointer raw_ = nullptr;
};
template <class Ptr>
OutParam<Ptr> out(Ptr& owner) {
    return OutParam<Ptr>(owner);
}

// Our own data as a C API's user data (a callback with what it needs): `give` moves it to the
// heap, a callback reaches it with `of`, and exactly one of the ways back frees it: the API's
// GDestroyNotify (`destroy`) or GClosureNotify (`closure_notify`), or, for a callback the API
// calls exactly once and frees nothing for (a GAsyncReadyCallback), the callback's own `take`.
template <class T>
struct OwnedClosure {
    static gpointer give(T value) { return new T(std::move(value)); }
    static gpointer give(std::unique_ptr<T> value) { return value.release(); }
    static T& of(gpointer data) { return *static_cast<T*>(data); }
    static std::unique_ptr<T> take(gpointer data) { return std::unique_ptr<T>(static_cast<T*>(data)); }
    static void destroy(gpointer data) { delete static_cast<T*>(data); }
    static void closure_notify(gpointer data, GClosure*) { destroy(data); }
};

// Connects `handler` with `data` as its user data, freed when the handler is disconnected (at
// the latest when the instance goes).
template <class T>
gulong connect_owned(gpointer instance, const char* signal, GCallback handler, T data) {
    return g_signal_connect_data(instance, signal, handler, OwnedClosure<T>::give(std::move(data)),
                                 OwnedClosure<T>::closure_notify, GConnectFlags(0));
}

}  // namespace kivo::platform
