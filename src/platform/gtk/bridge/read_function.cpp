// read(url, range, done): a page's fetch() of an asset or application URL. The window decides
// the whole answer and hands over a descriptor; the body is read from it straight into an array
// the engine made, so the bytes cross no socket and are copied once, by read(), into the page's
// own memory. done(status, text, type, headers, bytes) is called once, or done(0, why) when the
// request fails as a network error would.
#include <cerrno>
#include <cstdint>
#include <string>

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include "platform/gtk/bridge/native_function.hpp"
#include "platform/gtk/bridge/read_wire.hpp"

namespace kivo::platform::bridge {
namespace {

struct FunctionData {
    BridgeFramePtr frame;
};

void fail(JSCValue* done, const std::string& why) {
    GObjectPtr<JSCValue> result = adopt(jsc_value_function_call(done, G_TYPE_UINT, 0u, G_TYPE_STRING, why.c_str(),
                                                                G_TYPE_NONE));
}

// `length` bytes of `fd` from `offset` into `dest`; false when the file ends or fails first.
bool read_at(int fd, std::uint8_t* dest, std::uint64_t offset, std::uint64_t length) {
    std::uint64_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd, dest + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::uint64_t>(n);
    }
    return true;
}

void deliver(JSCValue* done, WebKitUserMessage* reply) {
    JSCContext* context = jsc_value_get_context(done);
    GVariant* p = webkit_user_message_get_parameters(reply);
    if (!p || !g_variant_is_of_type(p, G_VARIANT_TYPE(read_reply_format)))
        return fail(done, "the window's answer has the wrong shape");
    guint32 status = 0;
    const char *text = "", *type = "", *headers = "[]";
    guint64 offset = 0, length = 0;
    g_variant_get(p, "(u&s&s&stt)", &status, &text, &type, &headers, &offset, &length);
    if (status == 0) return fail(done, text);

    GObjectPtr<JSCValue> bytes = adopt(jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, length));
    if (!bytes) return fail(done, "no room for the body");
    if (length > 0) {
        GUnixFDList* list = webkit_user_message_get_fd_list(reply);
        int fd = list && g_unix_fd_list_get_length(list) > 0 ? g_unix_fd_list_get(list, 0, nullptr) : -1;
        if (fd < 0) return fail(done, "the answer came without its body");
        gsize size = 0;
        auto* dest = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(bytes.get(), &size));
        // An array the engine made and owns, filled in place: the engine refuses to adopt
        // memory it did not allocate.
        const bool whole = dest && size == length && read_at(fd, dest, offset, length);
        ::close(fd);
        if (!whole) return fail(done, "the body could not be read");
    }
    GObjectPtr<JSCValue> result = adopt(jsc_value_function_call(done, G_TYPE_UINT, status, G_TYPE_STRING, text,
                                                                G_TYPE_STRING, type, G_TYPE_STRING, headers,
                                                                JSC_TYPE_VALUE, bytes.get(), G_TYPE_NONE));
}

void on_read(JSCValue* url, JSCValue* range, JSCValue* done, gpointer data) {
    const BridgeFrame& frame = *static_cast<FunctionData*>(data)->frame;
    if (!jsc_value_is_string(url) || !jsc_value_is_function(done)) {
        jsc_context_throw(jsc_value_get_context(url), "read takes a URL, a range or null, and a function for the answer");
        return;
    }
    if (!frame.page()) {
        jsc_context_throw(jsc_value_get_context(url), "the page has gone away");
        return;
    }
    GCharPtr url_text(jsc_value_to_string(url));
    const bool has_range = jsc_value_is_string(range);
    GCharPtr range_text(has_range ? jsc_value_to_string(range) : g_strdup(""));
    std::string uri = frame.uri_now();
    GVariant* params = g_variant_new(read_format, url_text.get(), uri.c_str(), has_range, range_text.get());
    GObjectPtr<JSCValue> answer_to = retain(done);
    frame.send(webkit_user_message_new(read_message, params),
               [answer_to = std::shared_ptr<JSCValue>(answer_to.release(), GObjectUnref{})](
                   GObjectPtr<WebKitUserMessage> reply, const GError* error) {
                   if (!reply) {
                       return fail(answer_to.get(),
                                   std::string("the page bridge failed: ") + (error ? error->message : "no reply"));
                   }
                   deliver(answer_to.get(), reply.get());
               });
}

}  // namespace

GObjectPtr<JSCValue> make_read_function(JSCContext* context, BridgeFramePtr frame) {
    return adopt(jsc_value_new_function(
        context, "read", G_CALLBACK(on_read), new FunctionData{std::move(frame)},
        [](gpointer p) { delete static_cast<FunctionData*>(p); }, G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE,
        JSC_TYPE_VALUE));
}

}  // namespace kivo::platform::bridge
