#pragma once
// The functions of the native object an application-origin frame gets. Each lives in a source
// file of its own and is listed once in native_functions.cpp.
#include <span>

#include <jsc/jsc.h>

#include "platform/gtk/bridge/page/bridge_frame.hpp"
#include "platform/gtk/owned_handles.hpp"

namespace kivo::platform::bridge {

struct NativeFunction {
    const char* name;  // the property of the native object
    // Makes the function for one frame's script context.
    GObjectPtr<JSCValue> (*make)(JSCContext* context, BridgeFramePtr frame);
};

std::span<const NativeFunction> native_functions();

// The C form of every native function: three values from the page, and the frame's link as the
// user data (frame_of reads it).
using NativeCallback = void (*)(JSCValue*, JSCValue*, JSCValue*, gpointer data);
// A function named `name` in the frame's script context that calls `callback`; the frame's link
// lives as long as the function does.
GObjectPtr<JSCValue> make_frame_function(JSCContext* context, const char* name, NativeCallback callback,
                                         BridgeFramePtr frame);
const BridgeFramePtr& frame_of(gpointer data);

// invoke(name, body, done): sends one command call; done(ok, answer) is called once with the
// answer's JSON text or, for an answer of bytes, an ArrayBuffer.
GObjectPtr<JSCValue> make_invoke_function(JSCContext* context, BridgeFramePtr frame);

// read(url, range, done): a fetch() of an asset or application URL; done(status, text, type,
// headers, body) once, or done(0, why) when the request fails; `body` reads the answer's bytes.
GObjectPtr<JSCValue> make_read_function(JSCContext* context, BridgeFramePtr frame);
// The frame shows a new document: the reads of the old one stop and let go of what they hold,
// and answers still on their way to it are dropped.
void stop_frame_reads(guint64 frame_id);

}  // namespace kivo::platform::bridge
