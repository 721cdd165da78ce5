#include "platform/gtk/bridge/page/document_origin.hpp"

#include "platform/gtk/owned_handles.hpp"

namespace kivo::platform::bridge {
namespace {

// The extension's own world, made once and kept for the life of the web process. No script of
// any page runs in it and the extension adds nothing to it.
WebKitScriptWorld* origin_world() {
    static WebKitScriptWorld* world = webkit_script_world_new();
    return world;
}

}  // namespace

std::string document_origin(WebKitFrame* frame) {
    if (!frame) return no_origin;
    GObjectPtr<JSCContext> context = adopt(webkit_frame_get_js_context_for_script_world(frame, origin_world()));
    if (!context) return no_origin;
    // The window's own `origin` in this world: the document's security origin, serialised.
    GObjectPtr<JSCValue> global = adopt(jsc_context_get_global_object(context.get()));
    GObjectPtr<JSCValue> origin = adopt(jsc_value_object_get_property(global.get(), "origin"));
    if (jsc_context_get_exception(context.get())) {
        jsc_context_clear_exception(context.get());
        return no_origin;
    }
    if (!origin || !jsc_value_is_string(origin.get())) return no_origin;
    GCharPtr text(jsc_value_to_string(origin.get()));
    return text && *text ? text.get() : no_origin;
}

}  // namespace kivo::platform::bridge
