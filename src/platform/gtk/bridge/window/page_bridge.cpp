#include "platform/gtk/bridge/window/page_bridge.hpp"

#include <system_error>

#include "framework/runtime/fatal.hpp"
#include "platform/gtk/bridge/window/page_message.hpp"
#include "platform/gtk/bridge/wire.hpp"
#include "platform/gtk/gtk_platform.hpp"

namespace kivo::platform {
namespace {

struct ViewLink {
    GtkPlatform* platform;
    const PageBridge* bridge;
    bool hello = false;
    bool first_commit_seen = false;
};

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer p) {
    auto* link = &OwnedClosure<ViewLink>::of(p);
    std::string_view name = webkit_user_message_get_name(message);
    if (name == bridge::hello_message) {
        link->hello = true;
        return TRUE;
    }
    for (const PageMessageRoute& route : page_message_routes()) {
        if (route.name != name) continue;
        PageMessage m{*link->platform, view, link->platform->window_for_view(view), message};
        route.answer(m);
        return TRUE;
    }
    return FALSE;  // the engine answers the sender that nobody handles it
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer p) {
    auto* link = &OwnedClosure<ViewLink>::of(p);
    if (event != WEBKIT_LOAD_COMMITTED || link->first_commit_seen) return;
    link->first_commit_seen = true;
    // The hello is sent when the page is made in its web process, on the same connection and so
    // before the page's first load commits: none means the extension is not running there.
    if (!link->hello)
        framework::fatal("the page bridge did not start in the web process: the extension in " +
                         link->bridge->folder().string() + " could not be loaded");
}

}  // namespace

framework::Result<void> PageBridge::load_into(WebKitWebContext* context, std::string_view app_origin) {
    // The running executable itself, however it was started (a WebDriver session starts it by
    // the path in its capabilities, which may be a link).
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return framework::fail("bridge", "cannot find the running executable: " + ec.message());
    // Beside the executable in a build tree; installed, in the private library folder, found by
    // the same way from the executable's folder wherever the tree was put.
    const std::filesystem::path beside = exe.parent_path() / folder_name;
    const std::filesystem::path installed = (exe.parent_path() / KIVO_BRIDGE_FROM_BINDIR).lexically_normal();
    auto holds_module = [&](const std::filesystem::path& folder) {
        return std::filesystem::is_regular_file(folder / module_name, ec);
    };
    folder_ = beside;
    if (!holds_module(beside) && (holds_module(installed) || std::filesystem::exists(installed.parent_path(), ec)))
        folder_ = installed;
    std::filesystem::path module = folder_ / module_name;
    if (!std::filesystem::is_regular_file(module, ec))
        return framework::fail("bridge", "the page bridge extension is missing: no " + std::string(module_name) +
                                             " in " + folder_.string());
    webkit_web_context_set_web_extensions_directory(context, folder_.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, bridge::encode_init_data(std::string(app_origin).c_str()));
    return {};
}

void PageBridge::attach(GtkPlatform& platform, WebKitWebView* view) {
    // The link goes with the view: the message handler's notifier frees it, and both handlers
    // go with the view.
    gpointer link = OwnedClosure<ViewLink>::give(ViewLink{&platform, this});
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), link);
    g_signal_connect_data(view, "user-message-received", G_CALLBACK(on_user_message), link,
                          OwnedClosure<ViewLink>::closure_notify, GConnectFlags(0));
}

}  // namespace kivo::platform
