#pragma once
// The window's side of the page bridge: what a handler of one kind of message from a web
// process is given, and the table of handlers by message name (page_message_routes.cpp).
#include <optional>
#include <span>
#include <string_view>

#include <webkit2/webkit2.h>

#include "platform/gtk/bridge/read_wire.hpp"
#include "platform/gtk/bridge/wire.hpp"

namespace kivo::platform {

class GtkPlatform;
class GtkPlatformWindow;

struct PageMessage {
    GtkPlatform& platform;
    WebKitWebView* view;
    GtkPlatformWindow* window;   // the window showing the view; null while it has none
    WebKitUserMessage* message;  // borrowed; retain it to answer later
};

struct PageMessageRoute {
    std::string_view name;
    // Answers the message (now or later, exactly once when it expects a reply).
    void (*answer)(PageMessage& message);
};

std::span<const PageMessageRoute> page_message_routes();

// What both kinds of call carry, shaped (ssbs) (kivo.invoke and kivo.read): what is asked for (a command name, a URL), the
// calling frame's URI as the engine gave it, a flag and a text; borrowed from the message.
struct PageCall {
    const char* subject;
    const char* frame_uri;
    bool flag;
    const char* text;
};
static_assert(std::string_view(bridge::invoke_format) == "(ssbs)" &&
              std::string_view(bridge::read_format) == "(ssbs)");
// The call's parameters; none when the web process sent another shape, which the handler
// refuses rather than unpacks.
inline std::optional<PageCall> page_call(WebKitUserMessage* message) {
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssbs)"))) return std::nullopt;
    PageCall call{};
    gboolean flag = FALSE;
    g_variant_get(params, "(&s&sb&s)", &call.subject, &call.frame_uri, &flag, &call.text);
    call.flag = flag;
    return call;
}

// kivo.invoke: a command call from a page, through the framework's router.
void answer_invoke(PageMessage& message);

// kivo.read: a page's fetch() of an asset or application URL, answered with a descriptor.
void answer_read(PageMessage& message);

// kivo.media-read: a media element's source asking for an asset or application URL's body,
// answered as kivo.read would answer the window's own page.
void answer_media_read(PageMessage& message);

}  // namespace kivo::platform
