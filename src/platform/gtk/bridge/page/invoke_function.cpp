// invoke(name, body, done): one command call from a page to the window. The body is JSON text
// or raw bytes; the calling document's origin and the top document's go with it, read from the
// engine at the moment of the call where page scripts cannot reach, so the window decides who is
// calling from what the engine says rather than what the page says.
#include <cstdint>
#include <string>
#include <string_view>

#include <gio/gunixfdlist.h>

#include "platform/gtk/bridge/descriptors.hpp"
#include "platform/gtk/bridge/page/native_function.hpp"
#include "platform/gtk/bridge/wire.hpp"

namespace kivo::platform::bridge {
namespace {

void throw_error(JSCValue* any, const char* message) { jsc_context_throw(jsc_value_get_context(any), message); }

// A sealed memory file of the bytes, in a list of its own for the message.
framework::Result<GObjectPtr<GUnixFDList>> fd_list_of_bytes(const void* data, std::size_t size) {
    auto body = sealed_memfd(data, size);
    if (!body) return std::unexpected(body.error());
    return fd_list_holding(std::move(*body));
}

// The answer as the page receives it: JSON text as a string, bytes as an ArrayBuffer filled
// straight from the memory file.
GObjectPtr<JSCValue> answer_value(JSCContext* context, WebKitUserMessage* reply, bool bytes, const char* text) {
    auto fd = only_descriptor(webkit_user_message_get_fd_list(reply));
    if (!fd) return nullptr;
    if (!*fd) {
        if (bytes) return adopt(jsc_value_new_array_buffer(context, nullptr, 0, nullptr, nullptr));
        return adopt(jsc_value_new_string(context, text));
    }
    // The window seals what it sends; its answers are as large as the page asked for.
    auto size = sealed_memfd_size(fd->get(), SIZE_MAX);
    if (!size) return nullptr;
    if (bytes) {
        // An array the engine made and owns, filled in place: the engine refuses to adopt
        // memory it did not allocate.
        GObjectPtr<JSCValue> array = adopt(jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, *size));
        gsize length = 0;
        void* dest = *size ? jsc_value_typed_array_get_data(array.get(), &length) : nullptr;
        if (*size && !pread_exact(fd->get(), dest, *size)) return nullptr;
        return adopt(jsc_value_typed_array_get_buffer(array.get()));
    }
    auto body = read_sealed_memfd(fd->get(), SIZE_MAX);
    if (!body) return nullptr;
    GBytesPtr b(g_bytes_new(body->data(), body->size()));
    return adopt(jsc_value_new_string_from_bytes(context, b.get()));
}

void call_done(JSCValue* done, bool ok, JSCValue* answer) {
    GObjectPtr<JSCValue> result =
        adopt(jsc_value_function_call(done, G_TYPE_BOOLEAN, ok, JSC_TYPE_VALUE, answer, G_TYPE_NONE));
}

// The call failed in the channel itself: the page hears why as a rejection, as a JSON string.
void call_failed(JSCValue* done, const std::string& why) {
    GObjectPtr<JSCValue> v = adopt(jsc_value_new_string(jsc_value_get_context(done), json_quoted(why).c_str()));
    call_done(done, false, v.get());
}

void on_invoke(JSCValue* name, JSCValue* body, JSCValue* done, gpointer data) {
    const BridgeFrame& frame = *frame_of(data);
    if (!jsc_value_is_string(name) || !jsc_value_is_function(done))
        return throw_error(name, "invoke takes a command name, a body and a function for the answer");
    WebKitWebPage* page = frame.page();
    if (!page) return throw_error(name, "the page has gone away");

    GCharPtr name_text(jsc_value_to_string(name));
    // A name with a lone surrogate has no UTF-8 form, and a message's strings must be UTF-8.
    if (!name_text || !g_utf8_validate(name_text.get(), -1, nullptr))
        return throw_error(name, "the command name is not valid");
    const BridgeFrame::Caller caller = frame.caller();
    GObjectPtr<GUnixFDList> fds;
    bool bytes = false;
    GCharPtr json_text;
    if (jsc_value_is_array_buffer(body) || jsc_value_is_typed_array(body)) {
        bytes = true;
        gsize size = 0;
        const void* p = nullptr;
        if (jsc_value_is_array_buffer(body)) {
            p = jsc_value_array_buffer_get_data(body, &size);
        } else {
            gsize length = 0;
            p = jsc_value_typed_array_get_data(body, &length);
            size = jsc_value_typed_array_get_size(body);
        }
        auto list = fd_list_of_bytes(p, size);
        if (!list) return throw_error(name, ("no memory file for the body: " + list.error().message).c_str());
        fds = std::move(*list);
    } else if (jsc_value_is_string(body)) {
        json_text.reset(jsc_value_to_string(body));
        if (!json_text) return throw_error(name, "the body has no text form");
        std::string_view text = json_text.get();
        // Text that is not UTF-8 goes as it is, in a memory file: the router then says why.
        if (!travels_inline(text)) {
            auto list = fd_list_of_bytes(text.data(), text.size());
            if (!list) return throw_error(name, ("no memory file for the body: " + list.error().message).c_str());
            fds = std::move(*list);
        }
    } else {
        return throw_error(name, "the body is neither JSON text nor bytes");
    }
    // The text stays owned by json_text until the message has copied it.
    const char* inline_body = fds || !json_text ? "" : json_text.get();
    GVariant* params = encode(InvokeCall{.name = name_text.get(),
                                         .frame_uri = caller.frame_uri.c_str(),
                                         .origin = caller.origin.c_str(),
                                         .top_origin = caller.top_origin.c_str(),
                                         .bytes = bytes,
                                         .text = inline_body});
    WebKitUserMessage* message = webkit_user_message_new_with_fd_list(invoke_message, params, fds.get());

    frame.send(message, [frame = frame_of(data), answer_to = share(retain(done))](GObjectPtr<WebKitUserMessage> reply,
                                                                                  const GError* error) {
        JSCContext* context = jsc_value_get_context(answer_to.get());
        if (frame->gone()) return;
        if (!reply)
            return call_failed(answer_to.get(),
                               std::string("the command channel failed: ") + (error ? error->message : "no reply"));
        const auto answer = decode_invoke_reply(webkit_user_message_get_parameters(reply.get()));
        if (!answer) return call_failed(answer_to.get(), answer.error().message);
        GObjectPtr<JSCValue> value = answer_value(context, reply.get(), answer->bytes, answer->text);
        if (!value) return call_failed(answer_to.get(), "the answer could not be read");
        call_done(answer_to.get(), answer->ok, value.get());
    });
}

}  // namespace

GObjectPtr<JSCValue> make_invoke_function(JSCContext* context, BridgeFramePtr frame) {
    return make_frame_function(context, "invoke", on_invoke, std::move(frame));
}

}  // namespace kivo::platform::bridge
