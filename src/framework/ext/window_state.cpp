/*
 * Restores remembered window state when each window becomes ready, and records changes as windows
 * move, resize and change state. The tracker holds a table keyed by window label. Setup loads that
 * table from the data directory, and refresh copies one window's current geometry into it. Save
 * refreshes every window before writing the table back, while restore applies the tracker's plan
 * for one label, limited by the flags given.
 */
#include "framework/ext/window_state.hpp"

#include "framework/runtime/app.hpp"
#include "framework/commands/command_args.hpp"

namespace kivo::framework::ext {

WindowStateExtension::WindowStateExtension(StateFlags flags, std::string file_name)
    : flags_(flags), file_name_(std::move(file_name)) {}

Result<void> WindowStateExtension::setup(App& app, const nlohmann::json&) {
    // An unresolvable data directory is no error here: the windows open as configured and
    // nothing is written at exit.
    if (auto dir = app.path().app_data_dir()) {
        dir_ = *dir;
        // The file sits in the application data directory under the configured name.
        tracker_ = WindowStateTracker(load_window_state(*dir_ / file_name_));
    }
    return {};
}

void WindowStateExtension::restore(PlatformWindow& window, StateFlags flags) {
    auto plan = tracker_.restore_plan(window.label(), flags);
    // Without a plan for this label, the window stays as configured.
    if (!plan) return;
    tracker_.begin_restore(window.label());
    if (plan->decorated) window.set_decorated(*plan->decorated);
    if (plan->size) window.resize_to(static_cast<int>(plan->size->width), static_cast<int>(plan->size->height));
    if (plan->position) window.move_to(plan->position->x, plan->position->y);
    // Maximized and fullscreen are only ever switched on here; a saved false leaves the window as
    // it opened.
    if (plan->maximized && *plan->maximized) window.maximize(true);
    if (plan->fullscreen && *plan->fullscreen) window.set_fullscreen(true);
    // A window saved while hidden still opens: a hidden window with no tray icon could never
    // be brought back.
    tracker_.end_restore(window.label());
}

void WindowStateExtension::on_window_ready(App&, PlatformWindow& window) {
    restore(window, flags_);
    tracker_.ensure_entry(window.label());
}

void WindowStateExtension::refresh(PlatformWindow& window) {
    WindowGeometry g = window.geometry();
    // A page element's full screen is the page's moment, not the window's state: the window is
    // kept as it was before the element took the screen.
    if (g.page_fullscreen) return;
    const std::string& label = window.label();
    tracker_.on_maximized_changed(label, g.maximized);
    tracker_.on_fullscreen_changed(label, g.fullscreen);
    tracker_.on_decorated_changed(label, g.decorated);
    tracker_.on_visible_changed(label, g.visible);
    tracker_.on_moved(label, g.x, g.y);
    // A zero or negative size is not passed to the tracker.
    if (g.width > 0 && g.height > 0)
        tracker_.on_resized(label, static_cast<std::uint32_t>(g.width), static_cast<std::uint32_t>(g.height));
}

void WindowStateExtension::on_window_event(App&, PlatformWindow& window, PlatformHost::WindowEvent event) {
    using E = PlatformHost::WindowEvent;
    switch (event) {
        case E::Moved:
        case E::Resized:
        case E::StateChanged:
        // Destroyed and Ready change nothing; the other four events copy the window's current
        // geometry into the tracker.
        case E::CloseRequested: refresh(window); break;
        case E::Destroyed:
        case E::Ready: break;
    }
}

Result<void> WindowStateExtension::save(App& app) {
    for (PlatformWindow* w : app.windows()) refresh(*w);
    // The windows are refreshed even when there is no data directory. Only the write is skipped,
    // and the missing directory is reported as a path error.
    if (!dir_) return fail("path", "no application data directory");
    return save_window_state(*dir_, file_name_, tracker_.table());
}

// A failed save at exit is ignored.
void WindowStateExtension::on_exit(App& app) { (void)save(app); }

CommandResult WindowStateExtension::restore_command(CommandCall& c) {
    // The label defaults to the calling window.
    std::string label = c.args.optional_string("label").value_or(c.caller.window_label);
    PlatformWindow* w = c.app.window(label);
    if (!w) return fail("window", "window not found: " + label);
    const auto* f = c.args.member("flags");
    // A numeric flags argument is masked to its low six bits, so 70 becomes 6. A missing or
    // non-unsigned value falls back to the extension's own flags.
    restore(*w, f && f->is_number_unsigned() ? static_cast<StateFlags>(f->get<std::uint32_t>() & 63u) : flags_);
    return nlohmann::json(nullptr);
}

CommandTable WindowStateExtension::commands() {
    return {
        {"filename", [this](CommandCall&) { return nlohmann::json(file_name_); }},
        {"save_window_state",
         [this](CommandCall& c) -> CommandResult {
             if (auto saved = save(c.app); !saved) return std::unexpected(saved.error());
             return nlohmann::json(nullptr);
         }},
        {"restore_state", [this](CommandCall& c) { return restore_command(c); }},
    };
}

std::unique_ptr<WindowStateExtension> make_window_state_extension(StateFlags flags, std::string file_name) {
    return std::make_unique<WindowStateExtension>(flags, std::move(file_name));
}

}  // namespace kivo::framework::ext
