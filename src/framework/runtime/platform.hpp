#pragma once
// The few things the framework needs of a desktop toolkit. The GTK backend implements them;
// everything above this interface is toolkit-neutral.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/runtime/config.hpp"
#include "framework/runtime/context.hpp"
#include "framework/runtime/error.hpp"
#include "framework/commands/invoke.hpp"
#include "framework/runtime/menu.hpp"

namespace kivo::framework {

struct WindowGeometry {
    int x = 0, y = 0;
    // The page's area: what the window's configured size, the inner size and the saved state
    // describe. The toolkit's own parts of the window (a menu bar) come on top of it.
    int width = 0, height = 0;
    bool maximized = false, minimized = false, fullscreen = false;
    bool visible = true, decorated = true, focused = false;
    // An element of the page holds the screen (its requestFullscreen()): the window fills the
    // screen for it, and is back as it was when the element leaves.
    bool page_fullscreen = false;
    // The whole window as the desktop shows it: menu bar, title bar and borders included.
    int outer_width = 0, outer_height = 0;
};

enum class EditCommand { Cut, Copy, Paste, SelectAll };

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;
    virtual const std::string& label() const = 0;
    virtual WindowGeometry geometry() const = 0;
    virtual std::string title() const = 0;
    virtual double scale_factor() const = 0;
    virtual std::string current_url() const = 0;

    virtual void move_to(int x, int y) = 0;
    // Gives the page an area of width x height.
    virtual void resize_to(int width, int height) = 0;
    virtual void maximize(bool on) = 0;
    virtual void minimize() = 0;
    virtual void set_fullscreen(bool on) = 0;
    virtual void set_decorated(bool on) = 0;
    virtual void set_visible(bool on) = 0;
    virtual void request_close() = 0;
    // Sends the page the command's key chord (Ctrl+X, C, V, A), as if typed.
    virtual void edit(EditCommand command) = 0;
    // Runs a script in the window's top frame; fire and forget.
    virtual void eval_script(const std::string& script) = 0;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct FileDialogOptions {
    bool save = false;
    bool directory = false;
    bool multiple = false;
    std::string title;
    std::string default_path;
    std::vector<FileFilter> filters;
};

struct MessageDialogOptions {
    enum class Buttons { Ok, OkCancel, YesNo };
    std::string title;
    std::string message;
    std::string kind;  // "info", "warning", "error"
    Buttons buttons = Buttons::Ok;
    std::string ok_label, cancel_label;
};

// What the toolkit reports back to the framework. All calls arrive on the event-loop thread.
class PlatformHost {
public:
    virtual ~PlatformHost() = default;
    struct IpcRequest {
        std::string name;
        InvokeBody body;
        std::optional<std::string> origin;  // the engine-set Origin header; none when absent
        std::string window_label;
        std::string webview_label;
    };
    virtual void on_ipc(IpcRequest request, Responder responder) = 0;

    enum class WindowEvent { Moved, Resized, StateChanged, CloseRequested, Destroyed, Ready };
    virtual void on_window_event(PlatformWindow& window, WindowEvent event) = 0;

    enum class DragKind { Enter, Over, Drop, Leave };
    virtual void on_drag(PlatformWindow& window, DragKind kind, const std::vector<std::string>& paths, int x,
                         int y) = 0;

    virtual void on_menu(const std::string& item_id) = 0;
    // Whether a local file may be served to the pages through the asset protocol.
    virtual bool asset_path_allowed(const std::filesystem::path& path) const = 0;
};

class Platform {
public:
    virtual ~Platform() = default;
    // Called once before anything else; `host` outlives the platform's event loop.
    virtual Result<void> init(PlatformHost& host, const Context& context) = 0;
    // Runs the event loop on this thread; `on_ready` runs once the loop is up. Answers the
    // loop's exit code.
    virtual int run(std::function<void()> on_ready) = 0;
    virtual void quit(int code) = 0;
    virtual Result<PlatformWindow*> create_window(const WindowConfig& config) = 0;
    virtual Result<void> set_menu(const Menu& menu) = 0;
    // Hands a URL or path to the desktop's default handler.
    virtual Result<void> open_with_default_handler(const std::string& target) = 0;
    virtual void file_dialog(PlatformWindow* parent, const FileDialogOptions& options,
                             std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
    virtual void message_dialog(PlatformWindow* parent, const MessageDialogOptions& options,
                                std::function<void(bool)> done) = 0;
    virtual Result<void> notify(const std::string& title, const std::string& body) = 0;
    virtual std::string framework_version() const = 0;
};

// The toolkit backend linked into this build.
std::unique_ptr<Platform> make_platform();

}  // namespace kivo::framework
