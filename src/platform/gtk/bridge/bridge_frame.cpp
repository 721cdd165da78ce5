/*
 * Refers to one frame of a web page from the web-process extension without keeping the frame
 * alive, and sends messages from its page to the view. The frame is held by a weak reference, and
 * the page is looked up by id on each use, so either can go away in the meantime. Replies arrive
 * in on_message_reply, which drops them once the page is gone.
 */
#include "platform/gtk/bridge/bridge_frame.hpp"

namespace kivo::platform::bridge {

BridgeFrame::BridgeFrame(WebKitWebExtension* extension, WebKitWebPage* page, WebKitFrame* frame)
    : extension_(extension), page_id_(webkit_web_page_get_id(page)), frame_id_(webkit_frame_get_id(frame)) {
    g_weak_ref_init(&frame_, frame);
}

BridgeFrame::~BridgeFrame() { g_weak_ref_clear(&frame_); }

WebKitWebPage* BridgeFrame::page() const { return webkit_web_extension_get_page(extension_, page_id_); }

std::string BridgeFrame::uri_now() const {
    // g_weak_ref_get returns a new strong reference or null; adopting it releases that reference
    // on return.
    GObjectPtr<WebKitFrame> frame = adopt(static_cast<WebKitFrame*>(g_weak_ref_get(&frame_)));
    const char* uri = frame ? webkit_frame_get_uri(frame.get()) : nullptr;
    return uri ? uri : "";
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
    // The reply is finished first, which releases the call's result, but the handler runs only
    // while the page still exists.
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
    webkit_web_page_send_message_to_view(p, message, nullptr, on_message_reply,
                                         OwnedClosure<PendingReply>::give(PendingReply{extension_, page_id_, std::move(on_reply)}));
}

}  // namespace kivo::platform::bridge
