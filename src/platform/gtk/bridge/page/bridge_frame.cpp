#include "platform/gtk/bridge/page/bridge_frame.hpp"

#include "platform/gtk/bridge/page/document_origin.hpp"

namespace kivo::platform::bridge {

BridgeFrame::BridgeFrame(WebKitWebExtension* extension, WebKitWebPage* page, WebKitFrame* frame)
    : extension_(extension), page_id_(webkit_web_page_get_id(page)), frame_id_(webkit_frame_get_id(frame)) {
    g_weak_ref_init(&frame_, frame);
}

BridgeFrame::~BridgeFrame() { g_weak_ref_clear(&frame_); }

WebKitWebPage* BridgeFrame::page() const { return webkit_web_extension_get_page(extension_, page_id_); }

BridgeFrame::Caller BridgeFrame::caller() const {
    Caller c{"", no_origin, no_origin};
    GObjectPtr<WebKitFrame> frame = adopt(static_cast<WebKitFrame*>(g_weak_ref_get(&frame_)));
    if (!frame) return c;
    const char* uri = webkit_frame_get_uri(frame.get());
    c.frame_uri = uri ? uri : "";
    // The realm that owns the running function, against the frame's present document.
    GObjectPtr<JSCContext> now = adopt(webkit_frame_get_js_context(frame.get()));
    // A function runs in its own document's context; this link was made for that document, so
    // when it is the frame's present one, the origins read for it before still hold.
    const bool current = now && jsc_context_get_current() == now.get();
    if (current) {
        if (!own_origin_) own_origin_ = document_origin(frame.get());
        c.origin = *own_origin_;
    }
    if (webkit_frame_is_main_frame(frame.get())) {
        c.top_origin = current ? c.origin : document_origin(frame.get());
        return c;
    }
    // The main frame is deprecated in the extension's API, since with processes per site it
    // may live in another process; then it is not found, the top is nobody's, and the window
    // answers nothing: the bridge fails closed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    WebKitWebPage* p = page();
    WebKitFrame* main = p ? webkit_web_page_get_main_frame(p) : nullptr;
    if (!current) {
        c.top_origin = document_origin(main);
    } else {
        if (!top_origin_) top_origin_ = document_origin(main);
        c.top_origin = *top_origin_;
    }
#pragma GCC diagnostic pop
    return c;
}

bool BridgeFrame::gone() const {
    GObjectPtr<WebKitFrame> frame = adopt(static_cast<WebKitFrame*>(g_weak_ref_get(&frame_)));
    return !frame;
}

namespace {

struct PendingReply {
    WebKitWebExtension* extension;
    guint64 page_id;
    BridgeFrame::ReplyHandler on_reply;
};

void on_message_reply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingReply> pending = OwnedClosure<PendingReply>::take(data);
    GErrorPtr error;
    GObjectPtr<WebKitUserMessage> reply =
        adopt(webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, out(error)));
    if (!webkit_web_extension_get_page(pending->extension, pending->page_id)) return;
    pending->on_reply(std::move(reply), error.get());
}

}  // namespace

void BridgeFrame::send(WebKitUserMessage* message, ReplyHandler on_reply) const {
    WebKitWebPage* p = page();
    if (!p) {
        // Nothing to send it from: take the floating reference and let it go.
        GObjectPtr<WebKitUserMessage> dropped = adopt(static_cast<WebKitUserMessage*>(g_object_ref_sink(message)));
        return;
    }
    webkit_web_page_send_message_to_view(
        p, message, nullptr, on_message_reply,
        OwnedClosure<PendingReply>::give(PendingReply{extension_, page_id_, std::move(on_reply)}));
}

}  // namespace kivo::platform::bridge
