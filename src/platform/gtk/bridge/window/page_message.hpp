#pragma once
// The window's side of the page bridge: what a handler of one kind of message from a web
// process is given, and the table of handlers by message name (page_message_routes.cpp).
#include <span>
#include <string_view>

#include <webkit2/webkit2.h>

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

// What each message carries: bridge/wire.hpp; what the window checks beyond its shape (a
// command's body, whose page it is): page_call.hpp.

// kivo.invoke: a command call from a page, through the framework's router.
void answer_invoke(PageMessage& message);

// kivo.read: a page's fetch() of an asset or application URL, answered with a descriptor.
void answer_read(PageMessage& message);

// kivo.media-read: a media element's source asking for an asset or application URL's body,
// answered as kivo.read would answer the window's own page.
void answer_media_read(PageMessage& message);

}  // namespace kivo::platform
