/*
 * Builds and runs the application. AppBuilder collects extensions, managed state, page commands
 * and the setup hook, and `build` turns them into an App: it asks each extension for its commands
 * once, starts the platform, then runs each extension's setup with its settings. `run` hands
 * `on_ready` to the platform's loop, which creates the configured windows, runs the setup hook and
 * only then shows them. Calls from pages come in through `on_ipc` and `route`, which checks the
 * caller's origin and capabilities before looking up a core, extension or page command. Outgoing
 * events pass through `emit`, which delivers them only to listening windows still on the
 * application origin.
 */
#include "framework/runtime/app.hpp"

#include <algorithm>
#include <sys/stat.h>

#include "framework/commands/core_commands.hpp"
#include "framework/runtime/fatal.hpp"

namespace kivo::framework {

// For example, "fs|read" gives "Command fs|read not found".
std::string not_found_text(std::string_view full_name) { return "Command " + std::string(full_name) + " not found"; }

// The older extension of the same name is removed before the push, so the replacement takes the
// last place in the order that setup and the hooks follow.
AppBuilder& AppBuilder::plugin(std::unique_ptr<Extension> extension) {
    std::erase_if(extensions_, [&](const auto& e) { return e->name() == extension->name(); });
    extensions_.push_back(std::move(extension));
    return *this;
}

AppBuilder& AppBuilder::page_commands(CommandTable commands) {
    page_commands_ = std::move(commands);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

// Only the first state error is reported, even when `manage` recorded several.
Result<std::unique_ptr<App>> AppBuilder::build(Context context, std::unique_ptr<Platform> platform) {
    if (!state_errors_.empty()) return fail("state", state_errors_.front());
    if (!platform) return fail("platform", "no desktop backend in this build");
    const auto& asset_protocol = context.config.app.security.asset_protocol;
    // The allow and deny lists come from the configuration; a bad pattern fails the build with the
    // scope's own error.
    auto scope = AssetScope::create(asset_protocol.scope_allow, asset_protocol.scope_deny);
    if (!scope) return std::unexpected(scope.error());
    // `new` rather than `std::make_unique`, because the constructor is private and only this
    // friend class may call it.
    std::unique_ptr<App> app(new App(std::move(context), std::move(platform), std::move(state_), std::move(*scope)));
    app->extensions_ = std::move(extensions_);
    // Each extension's `commands()` is called exactly once, here. Names are already unique,
    // because `plugin` drops duplicates.
    for (auto& ext : app->extensions_) app->extension_commands_[ext->name()] = ext->commands();
    app->page_commands_ = std::move(page_commands_);
    app->setup_ = std::move(setup_);
    // The platform is initialised before any extension setup runs. On an error the new App is
    // destroyed as this function returns.
    if (auto r = app->platform_->init(*app, app->context_); !r) return std::unexpected(r.error());
    for (auto& ext : app->extensions_) {
        const auto& plugins = app->context_.config.plugins;
        auto it = plugins.find(ext->name());
        // An extension without an entry in `plugins` gets a null JSON value. A failure keeps its
        // code and prefixes the extension name, e.g. "fs" with "bad root" becomes "fs: bad root".
        if (auto r = ext->setup(*app, it == plugins.end() ? nlohmann::json() : *it); !r)
            return fail(r.error().code, ext->name() + ": " + r.error().message);
    }
    return app;
}

// `paths_` reads `context_`, not the moved-from parameter. This works because `context_` is
// declared, and so initialised, before `paths_`.
App::App(Context context, std::unique_ptr<Platform> platform, StateRegistry state, AssetScope scope)
    : context_(std::move(context)),
      platform_(std::move(platform)),
      state_(std::move(state)),
      paths_(context_.config.identifier),
      scope_(std::move(scope)) {}

App::~App() = default;

int App::run() {
    // The exit code is whatever the platform's loop returns.
    return platform_->run([this] { on_ready(); });
}

void App::on_ready() {
    std::vector<PlatformWindow*> to_show;
    for (const WindowConfig& cfg : context_.config.app.windows) {
        // Windows with `create` false are skipped and never enter `windows_`.
        if (!cfg.create) continue;
        auto win = platform_->create_window(cfg);
        // `fatal` ends the process with status 101 without running destructors.
        if (!win) fatal("Failed to setup app: " + win.error().message);
        windows_[cfg.label] = *win;
        // Extensions hear about each window as soon as it exists, before the setup hook runs.
        for (auto& ext : extensions_) ext->on_window_ready(*this, **win);
        if (cfg.visible) to_show.push_back(*win);
    }
    if (setup_) {
        if (auto r = setup_(*this); !r) fatal("Failed to setup app: " + r.error().message);
    }
    // Shown once the setup hook has given the windows what it adds (the menu bar), so that each
    // appears at its final size rather than growing right after it appeared.
    for (PlatformWindow* w : to_show) w->set_visible(true);
}

void App::exit(int code) {
    // `exiting_` makes a second call do nothing. For example, Quit followed by the last window
    // being destroyed runs the `on_exit` hooks and `quit` only once.
    if (exiting_) return;
    exiting_ = true;
    for (auto& ext : extensions_) ext->on_exit(*this);
    platform_->quit(code);
}

Extension* App::extension(std::string_view name) const {
    // A linear search by name; null when no extension has that name.
    for (const auto& ext : extensions_)
        if (ext->name() == name) return ext.get();
    return nullptr;
}

PlatformWindow* App::window(std::string_view label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

std::vector<PlatformWindow*> App::windows() const {
    std::vector<PlatformWindow*> out;
    // The windows come out in label order, because `windows_` is a sorted map.
    for (const auto& [label, w] : windows_) out.push_back(w);
    return out;
}

Result<void> App::set_menu(Menu menu) {
    // The menu is stored only after the platform accepts it. If the platform refuses, `on_menu`
    // keeps resolving items against the previous menu.
    if (auto r = platform_->set_menu(menu); !r) return r;
    menu_ = std::move(menu);
    return {};
}

void App::emit(const std::string& event, const nlohmann::json& payload) {
    nlohmann::json message = {{"event", event}, {"payload", payload}};
    // `ensure_ascii` escapes every non-ASCII character, and `replace` turns invalid UTF-8 into
    // U+FFFD instead of throwing. The guard on `window.__KIVO__` makes the script do nothing in a
    // page without the bridge.
    std::string script = "window.__KIVO__&&window.__KIVO__.event.__deliver(" +
                         message.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ")";
    // The labels registered for the event are looked up among the windows. Labels that no longer
    // name a window are skipped.
    for (const std::string& label : events_.listeners_of(event)) {
        PlatformWindow* w = window(label);
        // Events carry local paths: never hand them to a page of another origin.
        if (!w || !w->current_url().starts_with(std::string(app_origin) + "/")) continue;
        w->eval_script(script);
    }
}

void App::on_ipc(IpcRequest request, Responder responder) {
    Invocation inv;
    inv.name = std::move(request.name);
    inv.body = std::move(request.body);
    inv.caller.window_label = std::move(request.window_label);
    inv.caller.webview_label = std::move(request.webview_label);
    inv.caller.origin = request.origin.value_or("");
    inv.caller.local = request.origin && *request.origin == app_origin;
    inv.responder = std::move(responder);
    route(inv);
}

void App::route(Invocation& inv) {
    // Only pages served from the application origin may use the channel at all; the shell's
    // own commands included, which the capability set does not cover.
    if (!inv.caller.local) {
        inv.responder.reject(not_allowed_text(inv.name));
        return;
    }
    // The name is split at the first '|'. For example, "fs|read|x" gives extension "fs" and
    // command "read|x".
    size_t bar = inv.name.find('|');
    if (bar == std::string::npos) {
        // Bare names bypass the capability check entirely and are resolved only among the page
        // commands.
        if (!dispatch_page_command(inv)) inv.responder.reject(not_found_text(inv.name));
        return;
    }
    std::string_view ext_name = std::string_view(inv.name).substr(0, bar);
    std::string_view command = std::string_view(inv.name).substr(bar + 1);
    // The capability check comes before the lookup, so a call to a group the caller is not granted
    // gets "not allowed" even when the command does not exist.
    auto grants = context_.capabilities.check(ext_name, command, inv.caller.window_label, inv.caller.webview_label,
                                              CallerOrigin{inv.caller.local, inv.caller.origin});
    if (!grants) {
        inv.responder.reject(not_allowed_text(inv.name));
        return;
    }
    // The core groups' names are the framework's own: no extension takes them over.
    const CommandTable* group = core_command_group(ext_name);
    if (!group) {
        auto it = extension_commands_.find(ext_name);
        if (it != extension_commands_.end()) group = &it->second;
    }
    // A group that exists but lacks the command, and an unknown group, both give "not found".
    const Command* found = group ? find_command(*group, command) : nullptr;
    if (!found) {
        inv.responder.reject(not_found_text(inv.name));
        return;
    }
    // The grants the check produced go on to the command's handler.
    run_command(*found, *this, inv, *grants);
}

bool App::dispatch_page_command(Invocation& inv) {
    const Command* found = find_command(page_commands_, inv.name);
    if (!found) return false;
    // No capability let the call through: the application's own commands need none.
    run_command(*found, *this, inv, {});
    return true;
}

void App::on_window_event(PlatformWindow& window, WindowEvent event) {
    // Extensions see the event, including Destroyed, before the window leaves `windows_`.
    for (auto& ext : extensions_) ext->on_window_event(*this, window, event);
    if (event == WindowEvent::Destroyed) {
        windows_.erase(window.label());
        // When the last tracked window is destroyed, the application exits with code 0.
        if (windows_.empty()) exit(0);
    }
}

void App::on_drag(PlatformWindow& window, DragKind kind, const std::vector<std::string>& paths, int x, int y) {
    nlohmann::json position = {{"x", x}, {"y", y}};
    switch (kind) {
        // Enter and Drop carry the paths and the position; Over carries only the position; Leave
        // sends a null payload.
        case DragKind::Enter: emit("drag-enter", {{"paths", paths}, {"position", position}}); break;
        case DragKind::Over: emit("drag-over", {{"position", position}}); break;
        case DragKind::Drop:
            // The page may fetch what was dropped: each path joins the asset scope first, a
            // folder with its direct entries only. A path that cannot be added is skipped.
            for (const std::string& p : paths) {
                struct stat st {};
                // A path that can no longer be stat'ed, such as a file removed mid-drag, is
                // skipped but still listed in the event.
                if (::stat(p.c_str(), &st) != 0) continue;
                // The results of the allow calls are discarded, so a failure to add a path does
                // not stop the drop event.
                if (S_ISDIR(st.st_mode))
                    (void)scope_.allow_directory(p);
                else
                    (void)scope_.allow_file(p);
            }
            // The event is sent after the scope additions, so the page can fetch a dropped file as
            // soon as it hears of it.
            emit("drag-drop", {{"paths", paths}, {"position", position}});
            break;
        case DragKind::Leave: emit("drag-leave", nullptr); break;
    }
    (void)window;
}

void App::on_menu(const std::string& item_id) {
    // Menu events that arrive before any menu is set are ignored.
    if (!menu_) return;
    const MenuItem* found = nullptr;
    for (const Submenu& sub : menu_->submenus)
        for (const MenuItem& item : sub.items)
            if (item.id == item_id) found = &item;
    if (!found) return;
    if (found->type == MenuItem::Type::Custom) {
        // A custom item only notifies the menu listeners; the framework takes no action of its
        // own.
        menu_listeners_.emit(item_id);
        return;
    }
    // Predefined actions target the window whose label sorts first. With no windows, the window
    // actions do nothing, but Quit still exits.
    PlatformWindow* w = windows_.empty() ? nullptr : windows_.begin()->second;
    switch (predefined_info(found->kind).action) {
        case PredefinedAction::None: break;
        case PredefinedAction::Quit: exit(0); break;
        case PredefinedAction::HideWindow:
            if (w) w->set_visible(false);
            break;
        case PredefinedAction::CloseWindow:
            if (w) w->request_close();
            break;
        case PredefinedAction::Cut:
            if (w) w->edit(EditCommand::Cut);
            break;
        case PredefinedAction::Copy:
            if (w) w->edit(EditCommand::Copy);
            break;
        case PredefinedAction::Paste:
            if (w) w->edit(EditCommand::Paste);
            break;
        case PredefinedAction::SelectAll:
            if (w) w->edit(EditCommand::SelectAll);
            break;
        case PredefinedAction::Minimize:
            if (w) w->minimize();
            break;
        case PredefinedAction::Maximize:
            if (w) w->maximize(true);
            break;
    }
}

}  // namespace kivo::framework
