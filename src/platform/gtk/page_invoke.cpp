// kivo.invoke: a page's command call, arrived from the page bridge. Who is calling comes from
// the frame URI the engine gave the extension; from there the call takes the same road as every
// call: the framework's router, its capability check and its dispatcher.
#include <memory>
#include <string>

#include <gio/gunixfdlist.h>

#include "framework/app.hpp"
#include "framework/caller_origin.hpp"
#include "framework/unique_fd.hpp"
#include "platform/gtk/bridge/wire.hpp"
#include "platform/gtk/owned_handles.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/page_message.hpp"

namespace kivo::platform {
namespace {

// The whole of fd 0 of a message's list, or nothing when it cannot be read.
std::optional<std::string> held_body(WebKitUserMessage* message) {
    GUnixFDList* list = webkit_user_message_get_fd_list(message);
    if (!list || g_unix_fd_list_get_length(list) < 1) return std::nullopt;
    framework::UniqueFd fd(g_unix_fd_list_get(list, 0, nullptr));  // a duplicate of our own
    if (!fd) return std::nullopt;
    std::optional<std::string> body;
    if (auto size = bridge::held_size(fd.get())) {
        bool ok = true;
        body.emplace();
        // The size asked for, not the one passed in: libstdc++ 12 passes the new capacity.
        body->resize_and_overwrite(*size, [&](char* p, std::size_t) {
            ok = bridge::read_held(fd.get(), p, *size);
            return *size;
        });
        if (!ok) body.reset();
    }
    return body;
}

void reply(WebKitUserMessage* message, bool ok, const framework::InvokeBody& answer) {
    const std::string& data = answer.data;
    // Small JSON answers ride in the message; bytes, long answers and text that is not valid
    // UTF-8 (a message's strings must be) go in a memory file.
    bool inline_text = !answer.is_bytes() && data.size() <= bridge::inline_limit &&
                       g_utf8_validate(data.data(), static_cast<gssize>(data.size()), nullptr) &&
                       data.find('\0') == std::string::npos;
    GObjectPtr<GUnixFDList> fds;
    if (!inline_text) {
        framework::UniqueFd body = bridge::memfd_holding(data.data(), data.size());
        if (!body) {
            std::string error = bridge::json_quoted("the answer could not be passed to the page: " + framework::os_error_text(errno));
            webkit_user_message_send_reply(
                message, webkit_user_message_new(bridge::invoke_message,
                                                 g_variant_new(bridge::invoke_reply_format, FALSE, FALSE, error.c_str())));
            return;
        }
        int fd = body.release();
        fds = adopt(g_unix_fd_list_new_from_array(&fd, 1));  // takes the descriptor
    }
    GVariant* params = g_variant_new(bridge::invoke_reply_format, ok, answer.is_bytes(), inline_text ? data.c_str() : "");
    webkit_user_message_send_reply(message, webkit_user_message_new_with_fd_list(bridge::invoke_message, params, fds.get()));
}

void refuse(WebKitUserMessage* message, const std::string& why) {
    reply(message, false, framework::InvokeBody::json(nlohmann::json(why).dump()));
}

}  // namespace

void answer_invoke(PageMessage& m) {
    const auto call = page_call(m.message);
    if (!call) return refuse(m.message, "the call has the wrong shape");
    const auto [name, frame_uri, bytes, text] = *call;

    framework::PlatformHost::IpcRequest ipc;
    ipc.name = name;
    std::string body;
    if (GUnixFDList* list = webkit_user_message_get_fd_list(m.message); list && g_unix_fd_list_get_length(list) > 0) {
        auto held = held_body(m.message);
        if (!held) return refuse(m.message, "the body of command " + ipc.name + " could not be read");
        body = std::move(*held);
    } else {
        body = text;
    }
    ipc.body = bytes ? framework::InvokeBody::bytes(std::move(body)) : framework::InvokeBody::json(std::move(body));
    // The engine's word for the calling frame; a frame that is not of the application origin
    // (or no longer is) is refused by the router like any other foreign caller.
    ipc.origin = framework::origin_of_url(frame_uri);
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
