#include "framework/commands/core_commands.hpp"

#include <cmath>
#include <filesystem>
#include <map>
#include <system_error>

#include "framework/runtime/app.hpp"

namespace kivo::framework {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// ---- app: what the compiled context says about the application ----

CommandTable app_commands() {
    return {
        {"version", [](CommandCall& c) { return json(c.app.context().package_info.version.to_string()); }},
        {"name", [](CommandCall& c) { return json(c.app.context().package_info.name); }},
        {"identifier", [](CommandCall& c) { return json(c.app.context().config.identifier); }},
        {"framework_version", [](CommandCall& c) { return json(c.app.platform().framework_version()); }},
        // Not run from an installed package: there is no bundle type to report.
        {"bundle_type", [](CommandCall&) { return json(nullptr); }},
    };
}

// ---- event: the page's listeners, and events a page sends ----

const json& payload_of(const CommandArgs& args) {
    static const json none;
    const json* payload = args.member("payload");
    return payload ? *payload : none;
}

using EventCommand = CommandResult (*)(CommandCall&, const std::string& event);

// Every event command names its event in `event`, checked before anything else of the call.
Command on_event(std::string_view name, EventCommand run) {
    return {name, [run](CommandCall& c) -> CommandResult {
                auto event = c.args.string("event");
                if (!event) return std::unexpected(event.error());
                if (!valid_event_name(*event))
                    return fail("event",
                                "invalid event name \"" + *event + "\": use letters, digits, '-', '/', ':' and '_'");
                return run(c, *event);
            }};
}

CommandResult listen(CommandCall& c, const std::string& event) {
    auto id = c.args.unsigned_integer("handler");
    if (!id) return std::unexpected(id.error());
    c.app.events().listen(c.caller.webview_label, event, *id);
    return json(*id);
}

CommandResult unlisten(CommandCall& c, const std::string& event) {
    auto id = c.args.unsigned_integer("eventId");
    if (!id) return std::unexpected(id.error());
    c.app.events().unlisten(c.caller.webview_label, event, *id);
    return json(nullptr);
}

CommandResult emit(CommandCall& c, const std::string& event) {
    c.app.emit(event, payload_of(c.args));
    return json(nullptr);
}

CommandResult emit_to(CommandCall& c, const std::string& event) {
    // Every window of this application has one web view of the same label.
    const json* target = c.args.member("target");
    std::string label;
    if (target && target->is_string())
        label = target->get<std::string>();
    else if (target && target->is_object() && target->contains("label") && (*target)["label"].is_string())
        label = (*target)["label"].get<std::string>();
    else
        return fail("args", "command event|emit_to: `target` must be a label");
    if (c.app.window(label)) c.app.emit(event, payload_of(c.args));
    return json(nullptr);
}

CommandTable event_commands() {
    return {on_event("listen", listen), on_event("unlisten", unlisten), on_event("emit", emit),
            on_event("emit_to", emit_to)};
}

// ---- window and webview: questions about one window ----

const WindowConfig* window_config(const App& app, const std::string& label) {
    for (const auto& w : app.context().config.app.windows)
        if (w.label == label) return &w;
    return nullptr;
}

// What a command asks of the window it names; the window's configuration is null for a window
// made without one.
using WindowQuery = json (*)(PlatformWindow&, const WindowConfig*);

// A command about the window named by `label`, "main" when the page names none. Only the
// query asks the window anything, so each command reads just what it answers.
Command on_window(std::string_view name, WindowQuery query) {
    return {name, [query](CommandCall& c) -> CommandResult {
                std::string label = c.args.optional_string("label").value_or("main");
                PlatformWindow* w = c.app.window(label);
                if (!w) return fail("window", "window not found: " + label);
                return query(*w, window_config(c.app, label));
            }};
}

// Rounded to the nearest pixel, halves away from zero, on both sides of the origin.
long physical(int logical, double scale) { return std::lround(logical * scale); }

json physical_size(PlatformWindow& w, const WindowConfig*) {
    WindowGeometry g = w.geometry();
    double scale = w.scale_factor();
    return {{"width", physical(g.width, scale)}, {"height", physical(g.height, scale)}};
}

// The whole window as the desktop shows it, menu bar and frame included.
json physical_outer_size(PlatformWindow& w, const WindowConfig*) {
    WindowGeometry g = w.geometry();
    double scale = w.scale_factor();
    return {{"width", physical(g.outer_width, scale)}, {"height", physical(g.outer_height, scale)}};
}

json physical_position(PlatformWindow& w, const WindowConfig*) {
    WindowGeometry g = w.geometry();
    double scale = w.scale_factor();
    return {{"x", physical(g.x, scale)}, {"y", physical(g.y, scale)}};
}

template <bool WindowGeometry::*state>
json geometry_flag(PlatformWindow& w, const WindowConfig*) {
    return json(w.geometry().*state);
}

// What the configuration allows, false for a window made without one.
template <bool WindowConfig::*allowed>
json config_flag(PlatformWindow&, const WindowConfig* config) {
    return json(config && config->*allowed);
}

json toggle_maximize(PlatformWindow& w, const WindowConfig* config) {
    if (config && config->maximizable && config->resizable) w.maximize(!w.geometry().maximized);
    return json(nullptr);
}

CommandTable window_commands() {
    return {
        {"get_all_windows",
         [](CommandCall& c) {
             json labels = json::array();
             for (PlatformWindow* w : c.app.windows()) labels.push_back(w->label());
             return labels;
         }},
        on_window("title", [](PlatformWindow& w, const WindowConfig*) { return json(w.title()); }),
        on_window("inner_size", physical_size),
        on_window("outer_size", physical_outer_size),
        on_window("inner_position", physical_position),
        on_window("outer_position", physical_position),
        on_window("scale_factor", [](PlatformWindow& w, const WindowConfig*) { return json(w.scale_factor()); }),
        on_window("is_maximized", geometry_flag<&WindowGeometry::maximized>),
        on_window("is_minimized", geometry_flag<&WindowGeometry::minimized>),
        on_window("is_fullscreen", geometry_flag<&WindowGeometry::fullscreen>),
        on_window("is_focused", geometry_flag<&WindowGeometry::focused>),
        on_window("is_decorated", geometry_flag<&WindowGeometry::decorated>),
        on_window("is_visible", geometry_flag<&WindowGeometry::visible>),
        on_window("is_resizable", config_flag<&WindowConfig::resizable>),
        on_window("is_maximizable", config_flag<&WindowConfig::maximizable>),
        on_window("is_minimizable", config_flag<&WindowConfig::minimizable>),
        on_window("is_closable", config_flag<&WindowConfig::closable>),
        on_window("internal_toggle_maximize", toggle_maximize),
    };
}

CommandTable webview_commands() {
    return {
        {"get_all_webviews",
         [](CommandCall& c) {
             json list = json::array();
             for (PlatformWindow* w : c.app.windows())
                 list.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
             return list;
         }},
        // Each window's web view fills it.
        on_window("webview_size", physical_size),
    };
}

// ---- path: path arithmetic and the base directories ----

CommandResult joined(CommandCall& c, fs::path base) {
    const json* paths = c.args.member("paths");
    auto refusal = [&] { return fail("args", "command " + c.name + ": `paths` must be an array of strings"); };
    if (!paths || !paths->is_array()) return refusal();
    for (const auto& part : *paths) {
        if (!part.is_string()) return refusal();
        base /= part.get<std::string>();
    }
    return json(base.lexically_normal().string());
}

// The paths joined onto the working folder, which may have been removed under the process.
CommandResult resolved(CommandCall& c) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return os_failure(ec.value());
    return joined(c, std::move(cwd));
}

CommandResult resolve_directory(CommandCall& c) {
    auto dir = c.args.string("directory");
    if (!dir) return std::unexpected(dir.error());
    fs::path base;
    if (*dir == "AppData" || *dir == "AppLocalData") {
        auto d = c.app.path().app_data_dir();
        if (!d) return std::unexpected(d.error());
        base = *d;
    } else if (auto home = c.app.path().home_dir(); *dir == "Home" && home) {
        base = *home;
    } else if (*dir == "Temp") {
        auto temp = c.app.path().temp_dir();
        if (!temp) return std::unexpected(temp.error());
        base = *temp;
    } else {
        return fail("path", "unknown base directory: " + *dir);
    }
    if (auto sub = c.args.optional_string("path")) base /= *sub;
    return json(base.string());
}

// What a command computes from the one path it is given as `path`.
using PathQuery = CommandResult (*)(const fs::path&, const CommandArgs&);

Command on_path(std::string_view name, PathQuery query) {
    return {name, [query](CommandCall& c) -> CommandResult {
                auto p = c.args.string("path");
                if (!p) return std::unexpected(p.error());
                return query(fs::path(*p), c.args);
            }};
}

CommandResult normalized(const fs::path& path, const CommandArgs&) { return json(path.lexically_normal().string()); }

CommandResult folder_name(const fs::path& path, const CommandArgs&) { return json(path.parent_path().string()); }

CommandResult absolute(const fs::path& path, const CommandArgs&) { return json(path.is_absolute()); }

CommandResult extension_name(const fs::path& path, const CommandArgs&) {
    std::string ext = path.extension().string();
    if (ext.empty()) return fail("path", "the path has no extension: " + path.string());
    return json(ext.substr(1));
}

CommandResult base_name(const fs::path& path, const CommandArgs& args) {
    std::string base = path.filename().string();
    if (auto ext = args.optional_string("ext"); ext && base.ends_with(*ext)) base.resize(base.size() - ext->size());
    return json(base);
}

CommandTable path_commands() {
    return {
        {"join", [](CommandCall& c) { return joined(c, fs::path()); }},
        {"resolve", resolved},
        {"resolve_directory", resolve_directory},
        on_path("normalize", normalized),
        on_path("dirname", folder_name),
        on_path("extname", extension_name),
        on_path("basename", base_name),
        on_path("is_absolute", absolute),
    };
}

}  // namespace

const CommandTable* core_command_group(std::string_view group) {
    // image, menu, resources and tray are granted to pages but not carried out on this desktop.
    static const std::map<std::string_view, CommandTable> groups = {
        {"app", app_commands()},       {"event", event_commands()}, {"image", {}}, {"menu", {}},
        {"path", path_commands()},     {"resources", {}},           {"tray", {}},  {"webview", webview_commands()},
        {"window", window_commands()},
    };
    auto it = groups.find(group);
    return it == groups.end() ? nullptr : &it->second;
}

}  // namespace kivo::framework
