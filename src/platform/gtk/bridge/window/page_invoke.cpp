// kivo.invoke: a page's command call, arrived from the page bridge. Who is calling is the calling
// document's origin as the extension read it where page scripts cannot reach, and the window's
// page must be the application's; from there the call takes the same road as every call: the
// framework's router, its capability check and its dispatcher.
#include <memory>
#include <string>

#include <gio/gunixfdlist.h>

#include "framework/runtime/app.hpp"
#include "framework/access/capability.hpp"
#include "platform/gtk/bridge/descriptors.hpp"
#include "platform/gtk/bridge/window/page_call.hpp"
#include "platform/gtk/bridge/window/page_message.hpp"
#include "platform/gtk/bridge/wire.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/owned_handles.hpp"

namespace kivo::platform {
namespace {

void send_reply(WebKitUserMessage* message, const bridge::InvokeReply& r, GUnixFDList* fds = nullptr) {
    webkit_user_message_send_reply(
        message, webkit_user_message_new_with_fd_list(bridge::invoke_message, bridge::encode(r), fds));
}

void reply(WebKitUserMessage* message, bool ok, const framework::InvokeBody& answer) {
    const std::string& data = answer.data;
    // Small JSON answers ride in the message; bytes, long answers and text a message's strings
    // cannot hold go in a memory file.
    const bool inline_text = !answer.is_bytes() && bridge::travels_inline(data);
    GObjectPtr<GUnixFDList> fds;
    if (!inline_text) {
        auto body = bridge::sealed_memfd(data.data(), data.size());
        if (!body) {
            std::string error =
                framework::Responder::json_text("the answer could not be passed to the page: " + body.error().message);
            return send_reply(message, {.ok = false, .bytes = false, .text = error.c_str()});
        }
        fds = std::move(*bridge::fd_list_holding(std::move(*body)));
    }
    send_reply(message, {.ok = ok, .bytes = answer.is_bytes(), .text = inline_text ? data.c_str() : ""}, fds.get());
}

void refuse(WebKitUserMessage* message, const std::string& why) {
    reply(message, false, framework::InvokeBody::json(framework::Responder::json_text(why)));
}

}  // namespace

void answer_invoke(PageMessage& m) {
    const auto call = bridge::decode_invoke_call(webkit_user_message_get_parameters(m.message));
    if (!call) return refuse(m.message, call.error().message);
    const std::string name = call->name;
    // While the window shows a page that is not the application's, no frame in it is: a page
    // of the application framed by a web site answers to that site's user interface.
    if (!top_is_application(call->top_origin, webkit_web_view_get_uri(m.view), framework::app_origin))
        return refuse(m.message, framework::not_allowed_text(name));

    auto body = read_command_body(*call, webkit_user_message_get_fd_list(m.message));
    if (!body) return refuse(m.message, "the body of command " + name + " could not be read: " + body.error().message);
    framework::PlatformHost::IpcRequest ipc;
    ipc.name = name;
    ipc.body =
        call->bytes ? framework::InvokeBody::bytes(std::move(*body)) : framework::InvokeBody::json(std::move(*body));
    // The calling document's own origin, as the engine holds it for that document at the time
    // of the call; a document that is not of the application origin (a sandboxed frame, a web
    // site's document, a function kept from a frame's earlier document) is refused by the
    // router like any other foreign caller.
    ipc.origin = std::string(call->origin);
    if (m.window) {
        ipc.window_label = m.window->label();
        ipc.webview_label = m.window->label();
    }
    // Holding the message keeps its reply path open until the command answers, whenever that
    // is; a page gone by then simply never hears the reply.
    std::shared_ptr<WebKitUserMessage> held = share(retain(m.message));
    framework::Responder responder(framework::Responder::AnswerSink(
        [held](bool ok, framework::InvokeBody answer) { reply(held.get(), ok, answer); }));
    m.platform.host().on_ipc(std::move(ipc), std::move(responder));
}

}  // namespace kivo::platform
