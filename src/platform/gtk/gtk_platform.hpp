/*
 * Declares the GTK 3 and WebKitGTK implementation of the framework's Platform interface. The
 * platform owns its windows, each a GtkPlatformWindow wrapping one web view, and holds one web
 * context and one user content manager. The static automation handlers get the platform as GObject
 * user data, as the window's signal handlers get their window.
 */
#pragma once
// The GTK 3 + WebKitGTK backend of the framework.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/runtime/platform.hpp"
#include "platform/gtk/owned_handles.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "platform/gtk/bridge/window/page_bridge.hpp"

namespace kivo::platform {

template <class T>
using Result = framework::Result<T>;

class GtkPlatform final : public framework::Platform {
public:
    GtkPlatform();
    ~GtkPlatform() override;

    Result<void> init(framework::PlatformHost& host, const framework::Context& context) override;
    int run(std::function<void()> on_ready) override;
    void quit(int code) override;
    Result<framework::PlatformWindow*> create_window(const framework::WindowConfig& config) override;
    Result<void> set_menu(const framework::Menu& menu) override;
    Result<void> open_with_default_handler(const std::string& target) override;
    void file_dialog(framework::PlatformWindow* parent, const framework::FileDialogOptions& options,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override;
    void message_dialog(framework::PlatformWindow* parent, const framework::MessageDialogOptions& options,
                        std::function<void(bool)> done) override;
    Result<void> notify(const std::string& title, const std::string& body) override;
    std::string framework_version() const override;

    // host_ and context_ stay null until init sets them, and these accessors dereference them
    // unchecked, so they may only be called after init.
    framework::PlatformHost& host() { return *host_; }
    const framework::Context& context() const { return *context_; }
    GtkPlatformWindow* window_for_view(WebKitWebView* view) const;

private:
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
    void render_menu(GtkPlatformWindow& window);

    framework::PlatformHost* host_ = nullptr;
    const framework::Context* context_ = nullptr;
    GObjectPtr<WebKitWebContext> web_context_;
    GObjectPtr<WebKitUserContentManager> content_manager_;
    PageBridge page_bridge_;
    bool automation_ = false;
    bool running_ = false;
    bool quit_requested_ = false;
    int exit_code_ = 0;
    // Destroying an entry disconnects that window's handlers and destroys its GTK window, unless
    // GTK already destroyed it, which the window notes in its destroy handler.
    std::vector<std::unique_ptr<GtkPlatformWindow>> windows_;
    std::optional<framework::Menu> menu_;
};

}  // namespace kivo::platform
