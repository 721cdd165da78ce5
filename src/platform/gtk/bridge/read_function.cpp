// read(url, range, done): a page's fetch() of an asset or application URL. The window decides
// the whole answer and hands over a descriptor; the body is read from it straight into an array
// the engine made, so the bytes cross no socket and are copied once, by read(), into the page's
// own memory. done(status, text, type, headers, bytes) is called once, or done(0, why) when the
// request fails as a network error would.
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include "platform/gtk/bridge/descriptors.hpp"
#include "platform/gtk/bridge/native_function.hpp"
#include "platform/gtk/bridge/read_wire.hpp"
#include "framework/unique_fd.hpp"

namespace kivo::platform::bridge {
namespace {

void fail(JSCValue* done, const std::string& why) {
    GObjectPtr<JSCValue> result = adopt(jsc_value_function_call(done, G_TYPE_UINT, 0u, G_TYPE_STRING, why.c_str(),
                                                                G_TYPE_NONE));
}

// A body on its way into the page's array. The array is held here, where the page cannot reach
// it, until it is full and handed over on the page's thread.
struct Filling {
    GObjectPtr<JSCValue> done;
    GObjectPtr<JSCValue> bytes;
    std::uint8_t* dest = nullptr;
    framework::UniqueFd fd;
    std::uint64_t offset = 0, length = 0;
    guint32 status = 0;
    std::string text, type, headers;
    bool whole = false;
};

void hand_over(Filling& f) {
    f.fd.reset();
    if (!f.whole) return fail(f.done.get(), "the body could not be read");
    GObjectPtr<JSCValue> result = adopt(jsc_value_function_call(
        f.done.get(), G_TYPE_UINT, f.status, G_TYPE_STRING, f.text.c_str(), G_TYPE_STRING, f.type.c_str(),
        G_TYPE_STRING, f.headers.c_str(), JSC_TYPE_VALUE, f.bytes.get(), G_TYPE_NONE));
}

// Bodies this large are read on a worker thread, so the page keeps running meanwhile (100 MB
// take about a tenth of a second). Only the raw memory is touched there: the array was made, and
// is released, on the page's thread, and the engine does not move the storage of an array this
// large.
constexpr std::uint64_t threaded_read = 1u << 20;

void deliver(JSCValue* done, WebKitUserMessage* reply) {
    JSCContext* context = jsc_value_get_context(done);
    GVariant* p = webkit_user_message_get_parameters(reply);
    if (!p || !g_variant_is_of_type(p, G_VARIANT_TYPE(read_reply_format)))
        return fail(done, "the window's answer has the wrong shape");
    auto f = std::make_unique<Filling>();
    const char *text = "", *type = "", *headers = "[]";
    g_variant_get(p, "(u&s&s&stt)", &f->status, &text, &type, &headers, &f->offset, &f->length);
    if (f->status == 0) return fail(done, text);
    f->done = retain(done);
    f->text = text;
    f->type = type;
    f->headers = headers;

    // An array the engine made and owns, filled in place: the engine refuses to adopt memory it
    // did not allocate.
    f->bytes = adopt(jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, f->length));
    if (!f->bytes) return fail(done, "no room for the body");
    if (f->length == 0) {
        f->whole = true;
        return hand_over(*f);
    }
    GUnixFDList* list = webkit_user_message_get_fd_list(reply);
    f->fd.reset(list && g_unix_fd_list_get_length(list) > 0 ? g_unix_fd_list_get(list, 0, nullptr) : -1);
    if (!f->fd) return fail(done, "the answer came without its body");
    gsize size = 0;
    f->dest = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(f->bytes.get(), &size));
    if (!f->dest || size != f->length) return fail(done, "no room for the body");
    if (f->length < threaded_read) {
        f->whole = pread_exact(f->fd.get(), f->dest, f->length, f->offset).has_value();
        return hand_over(*f);
    }
    // The task holds nothing of the engine's: the filling is freed by the callback, on the
    // page's thread.
    using Held = OwnedClosure<Filling>;
    gpointer filling = Held::give(std::move(f));
    GObjectPtr<GTask> task = adopt(g_task_new(nullptr, nullptr, [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Filling> f = Held::take(data);
        f->whole = g_task_propagate_boolean(G_TASK(result), nullptr);
        hand_over(*f);
    }, filling));
    g_task_set_task_data(task.get(), filling, nullptr);
    g_task_run_in_thread(task.get(), [](GTask* t, gpointer, gpointer data, GCancellable*) {
        Filling& f = Held::of(data);
        g_task_return_boolean(t, pread_exact(f.fd.get(), f.dest, f.length, f.offset).has_value());
    });
}

void on_read(JSCValue* url, JSCValue* range, JSCValue* done, gpointer data) {
    const BridgeFrame& frame = *frame_of(data);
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
    const BridgeFrame::Caller caller = frame.caller();
    GVariant* params = g_variant_new(read_format, url_text.get(), caller.frame_uri.c_str(), caller.origin.c_str(),
                                     caller.top_origin.c_str(), has_range, range_text.get());
    frame.send(webkit_user_message_new(read_message, params),
               [answer_to = share(retain(done))](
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
    return make_frame_function(context, "read", on_read, std::move(frame));
}

}  // namespace kivo::platform::bridge
