#pragma once
// The application: built once from extensions, managed state, the page commands, the setup
// hook and the compiled context; then runs the event loop until it exits.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/access/asset_scope.hpp"
#include "framework/commands/command_table.hpp"
#include "framework/runtime/context.hpp"
#include "framework/runtime/event_registry.hpp"
#include "framework/runtime/extension.hpp"
#include "framework/commands/invoke.hpp"
#include "framework/runtime/menu.hpp"
#include "framework/runtime/path_resolver.hpp"
#include "framework/runtime/platform.hpp"
#include "framework/runtime/state.hpp"

namespace kivo::framework {

class App;
// The setup hook: an error ends start-up with "Failed to setup app: " + its message.
using SetupHook = std::function<Result<void>(App&)>;

inline constexpr std::string_view app_origin = "kivo://localhost";

class AppBuilder {
public:
    // A second extension of the same name replaces the earlier one.
    AppBuilder& plugin(std::unique_ptr<Extension> extension);
    // One value per type; a second value of a type already managed fails the build.
    template <class T, class... Args>
    AppBuilder& manage(Args&&... args) {
        if (!state_.emplace<T>(std::forward<Args>(args)...))
            state_errors_.push_back(std::string("state of type ") + typeid(T).name() + " is already managed");
        return *this;
    }
    // The application's own commands, called by their bare names ("get_hot_folders"). They
    // need no capability: every page of the application origin may call them.
    AppBuilder& page_commands(CommandTable commands);
    AppBuilder& setup(SetupHook hook);

    // Builds the application over a desktop backend (`make_platform()` gives this build's).
    Result<std::unique_ptr<App>> build(Context context, std::unique_ptr<Platform> platform);

private:
    std::vector<std::unique_ptr<Extension>> extensions_;
    StateRegistry state_;
    std::vector<std::string> state_errors_;
    CommandTable page_commands_;
    SetupHook setup_;
};

class App final : public PlatformHost {
public:
    ~App() override;

    // Runs the event loop; on ready creates the configured windows, then runs the setup hook.
    // Answers the exit code. A window that cannot be created or a failing setup hook ends
    // the process with status 101.
    int run();
    // Ends the event loop with `code` after the extensions have seen the exit.
    void exit(int code);

    const Context& context() const { return context_; }
    Platform& platform() { return *platform_; }
    const PathResolver& path() const { return paths_; }
    StateRegistry& state() { return state_; }
    AssetScope& asset_scope() { return scope_; }
    EventRegistry& events() { return events_; }
    MenuEventListeners& menu_listeners() { return menu_listeners_; }
    Extension* extension(std::string_view name) const;
    PlatformWindow* window(std::string_view label) const;
    std::vector<PlatformWindow*> windows() const;

    // Runs the page command `inv.name` names, exactly and case-sensitively, and answers it once,
    // success or error: true. False for any other name, with nothing answered; the router then
    // rejects it with "Command <name> not found".
    bool dispatch_page_command(Invocation& inv);

    // Replaces the application menu (shown as the menu bar of every window).
    Result<void> set_menu(Menu menu);
    // Delivers an event to the pages that listen to it.
    void emit(const std::string& event, const nlohmann::json& payload);

    // PlatformHost
    void on_ipc(IpcRequest request, Responder responder) override;
    void on_window_event(PlatformWindow& window, WindowEvent event) override;
    void on_drag(PlatformWindow& window, DragKind kind, const std::vector<std::string>& paths, int x, int y) override;
    void on_menu(const std::string& item_id) override;
    bool asset_path_allowed(const std::filesystem::path& path) const override { return scope_.is_allowed(path); }

private:
    friend class AppBuilder;
    App(Context context, std::unique_ptr<Platform> platform, StateRegistry state, AssetScope scope);
    void route(Invocation& inv);
    void on_ready();

    Context context_;
    std::unique_ptr<Platform> platform_;
    StateRegistry state_;
    PathResolver paths_;
    AssetScope scope_;
    EventRegistry events_;
    MenuEventListeners menu_listeners_;
    std::vector<std::unique_ptr<Extension>> extensions_;
    // Each extension's commands by its name, asked for once at build.
    std::map<std::string, CommandTable, std::less<>> extension_commands_;
    CommandTable page_commands_;
    SetupHook setup_;
    std::map<std::string, PlatformWindow*, std::less<>> windows_;
    std::optional<Menu> menu_;
    bool exiting_ = false;
};

}  // namespace kivo::framework
