// The web-process end of the page bridge. WebKit loads this module into every web process of
// the window; it gives each document of the application origin its native object, and nothing
// to any other document.
#include <string>

#include <gio/gio.h>
#include <webkit2/webkit-web-extension.h>

#include "platform/gtk/bridge/page/bridge_frame.hpp"
#include "platform/gtk/bridge/page/document_origin.hpp"
#include "platform/gtk/bridge/page/media_source.hpp"
#include "platform/gtk/bridge/page/native_function.hpp"
#include "platform/gtk/bridge/wire.hpp"
#include "platform/gtk/owned_handles.hpp"

namespace kivo::platform::bridge {
namespace {

struct Extension {
    WebKitWebExtension* extension = nullptr;
    std::string app_origin;
};

Extension& the_extension() {
    static Extension* e = new Extension;  // lives as long as the web process
    return *e;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(hello_message, nullptr), nullptr, nullptr,
                                         nullptr);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    const Extension& e = the_extension();
    stop_frame_reads(webkit_frame_get_id(frame));
    // The frame's document is new (and its old native object went with its old document). Only
    // a document whose own origin is the application's gets one: a web site's document, one of
    // an opaque origin (a sandboxed or data: frame) gets nothing, whatever the frame's URI says.
    // Of those, only documents at an application URL, where the core script runs first and
    // takes the object before any page script can see it (an about:blank child of an
    // application page has its origin but no core script, and reaches its parent's anyway).
    const char* uri = webkit_frame_get_uri(frame);
    if (!uri || !is_app_origin_uri(uri, e.app_origin)) return;
    if (document_origin(frame) != e.app_origin) return;
    GObjectPtr<JSCContext> context = adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!context) return;
    auto link = std::make_shared<const BridgeFrame>(e.extension, page, frame);
    GObjectPtr<JSCValue> native = adopt(jsc_value_new_object(context.get(), nullptr, nullptr));
    for (const NativeFunction& f : native_functions()) {
        GObjectPtr<JSCValue> fn = f.make(context.get(), link);
        jsc_value_object_set_property(native.get(), f.name, fn.get());
    }
    // Neither enumerable nor fixed: the core script, first in every application frame, takes
    // it and deletes it before any page script can see it.
    GObjectPtr<JSCValue> global = adopt(jsc_context_get_global_object(context.get()));
    jsc_value_object_define_property_data(global.get(), native_global, JSC_VALUE_PROPERTY_CONFIGURABLE, native.get());
}

}  // namespace
}  // namespace kivo::platform::bridge

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
    using namespace kivo::platform::bridge;
    Extension& e = the_extension();
    const char* origin = decode_init_data(const_cast<GVariant*>(user_data));
    // Without its origin the bridge stays off, and says nothing: the window then sees a page
    // commit without a hello and stops, naming the extension.
    if (!origin || !*origin) {
        g_warning("kivo page bridge: started without the application origin; the bridge is off");
        return;
    }
    e.extension = extension;
    e.app_origin = origin;
    allow_media_schemes();
    register_media_source(extension, e.app_origin);
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}
