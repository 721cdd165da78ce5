#pragma once
// The window's process end of the page bridge: finds the web-process extension beside the
// executable, hands it the application origin, and answers its messages.
#include <filesystem>
#include <string>

#include <webkit2/webkit2.h>

#include "framework/runtime/error.hpp"

namespace kivo::platform {

class GtkPlatform;

class PageBridge {
public:
    // The folder beside the executable that holds the extension and nothing else (WebKit loads
    // every module in it), and the module's file name.
    static constexpr const char* folder_name = "kivo-web-extension";
    static constexpr const char* module_name = "libkivo-page-bridge.so";

    // Points the web context at the extension; fails, naming the folder, when it is not there.
    framework::Result<void> load_into(WebKitWebContext* context, std::string_view app_origin);
    // Answers the view's page messages. A view whose first page commits without the extension
    // having said hello from its web process ends the program: the pages would have no channel.
    void attach(GtkPlatform& platform, WebKitWebView* view);

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

}  // namespace kivo::platform
