/*
 * Names the native object's functions and turns a three-argument C callback into a script function
 * that owns its frame's link.
 */
#include "platform/gtk/bridge/page/native_function.hpp"

namespace kivo::platform::bridge {

std::span<const NativeFunction> native_functions() {
    static constexpr NativeFunction table[] = {
        {"invoke", make_invoke_function},
        {"read", make_read_function},
    };
    return table;
}

GObjectPtr<JSCValue> make_frame_function(JSCContext* context, const char* name, NativeCallback callback,
                                         BridgeFramePtr frame) {
    using Link = OwnedClosure<BridgeFramePtr>;
    // The link is the function's user data, released by Link::destroy when the engine lets go of
    // the function; the three value parameters match NativeCallback.
    return adopt(jsc_value_new_function(context, name, G_CALLBACK(callback), Link::give(std::move(frame)),
                                        Link::destroy, G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
}

// The reference points into the function's own link, so it stays valid only while that function
// lives.
const BridgeFramePtr& frame_of(gpointer data) { return OwnedClosure<BridgeFramePtr>::of(data); }

}  // namespace kivo::platform::bridge
