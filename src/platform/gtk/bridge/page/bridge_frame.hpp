#pragma once
// One application-origin frame as its native functions see it: which page it belongs to and
// the frame itself, held weakly so that a frame the engine has let go of is not kept alive by
// a function a page still holds.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include "platform/gtk/owned_handles.hpp"

namespace kivo::platform::bridge {

class BridgeFrame {
public:
    BridgeFrame(WebKitWebExtension* extension, WebKitWebPage* page, WebKitFrame* frame);
    ~BridgeFrame();
    BridgeFrame(const BridgeFrame&) = delete;
    BridgeFrame& operator=(const BridgeFrame&) = delete;

    // The page, while it exists (borrowed: the extension owns it).
    WebKitWebPage* page() const;
    // Who is calling, read when a native function of the frame runs (on the page's thread,
    // inside the function's callback): the frame's URI, the calling document's own origin and
    // the top document's own origin (document_origin.hpp). A function the page kept from an
    // earlier document of the frame runs in that document's script context, not in the one the
    // frame has now, and calls for nobody: its origin is no_origin.
    struct Caller {
        std::string frame_uri;
        std::string origin;
        std::string top_origin;
    };
    Caller caller() const;
    // Whether the engine has let go of the frame (it was removed with its page or its parent):
    // an answer for it has nobody to go to. A frame that only shows another document is still
    // there, and a function kept from its old document still hears its answers.
    bool gone() const;
    // The engine's id of the frame: the same for every document it shows.
    guint64 frame_id() const { return frame_id_; }

    // Sends a message to the window (a floating message is consumed) and calls `on_reply` with
    // the reply, or with nothing when the window answered with an error. A reply for a page that
    // has gone away in the meantime is dropped: nobody is left to hear it.
    using ReplyHandler = std::function<void(GObjectPtr<WebKitUserMessage> reply, const GError* error)>;
    void send(WebKitUserMessage* message, ReplyHandler on_reply) const;

private:
    WebKitWebExtension* extension_;
    guint64 page_id_;
    guint64 frame_id_;
    mutable GWeakRef frame_;
    // The origins of the document this link was made for and of its top document, read at the
    // first call made from that document. Neither changes while the document is in its frame
    // (a document keeps its origin; the top document cannot change under a frame that stays),
    // and reading one costs more than all the rest of a call's checks.
    mutable std::optional<std::string> own_origin_, top_origin_;
};

using BridgeFramePtr = std::shared_ptr<const BridgeFrame>;

}  // namespace kivo::platform::bridge
