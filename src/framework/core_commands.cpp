/*
 * Serves the framework's core command groups as one extension named "core". handle takes the group
 * from the text before '|' in the call's name, parses the arguments as a JSON object, and
 * dispatches to one static function per group. Each group function returns a JSON value or an
 * error, and handle answers the responder once with it. Groups listed in core_groups but given no
 * branch (image, menu, resources, tray) fall through to a not-found rejection. is_core_group tells
 * callers which names belong here, and make_core_commands builds the extension.
 */
#include "framework/core_commands.hpp"

#include <array>
#include <cstdlib>
#include <filesystem>

#include "framework/app.hpp"
#include "framework/command_args.hpp"

namespace kivo::framework {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Only is_core_group reads this list; handle dispatches on its own string comparisons.
constexpr std::array core_groups = {"app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"};

class CoreCommands final : public Extension {
public:
    std::string name() const override { return "core"; }

    void handle(App& app, std::string_view command, Invocation& inv, const std::vector<const Grant*>&) override {
        // When the name has no '|', find returns npos and substr keeps the whole name: "version"
        // gives the group "version", which matches no branch.
        std::string_view group = std::string_view(inv.name).substr(0, inv.name.find('|'));
        // Arguments are parsed before the group is known, so a malformed body is rejected even for
        // a group with no commands.
        auto args = CommandArgs::parse(inv);
        if (!args) return inv.responder.reject(args.error().message);
        // Starts as the not-found error, so a group without a branch rejects with the full name
        // the page gave.
        Result<json> r = fail("unknown", not_found_text(inv.name));
        if (group == "app") r = app_command(app, command);
        else if (group == "event") r = event_command(app, command, inv, *args);
        else if (group == "window") r = window_command(app, command, *args);
        else if (group == "webview") r = webview_command(app, command, *args);
        else if (group == "path") r = path_command(app, command, *args);
        if (r) inv.responder.resolve(*r);
        else inv.responder.reject(r.error().message);
    }

private:
    // Reads only the compiled context and the platform; the call's arguments are never consulted.
    static Result<json> app_command(App& app, std::string_view command) {
        const auto& ctx = app.context();
        if (command == "version") return json(ctx.package_info.version.to_string());
        if (command == "name") return json(ctx.package_info.name);
        if (command == "identifier") return json(ctx.config.identifier);
        if (command == "framework_version") return json(app.platform().framework_version());
        // Not run from an installed package: there is no bundle type to report.
        if (command == "bundle_type") return json(nullptr);
        // Rebuilds the full name from the group and `command` for the message.
        return fail("unknown", not_found_text("app|" + std::string(command)));
    }

    // The event name is read and validated before the command is compared. An unknown event
    // command with a missing or invalid `event` therefore fails on the event name first.
    static Result<json> event_command(App& app, std::string_view command, Invocation& inv, const CommandArgs& args) {
        auto event = args.string("event");
        if (!event) return std::unexpected(event.error());
        if (!valid_event_name(*event))
            return fail("event", "invalid event name \"" + *event + "\": use letters, digits, '-', '/', ':' and '_'");
        // Listeners are keyed by the caller's web view label as the engine reported it, not by
        // anything the page sends.
        const std::string& webview = inv.caller.webview_label;
        if (command == "listen") {
            // listen answers with the page's own handler id; unlisten takes the same number under
            // `eventId`.
            auto id = args.unsigned_integer("handler");
            if (!id) return std::unexpected(id.error());
            app.events().listen(webview, *event, *id);
            return json(*id);
        }
        if (command == "unlisten") {
            auto id = args.unsigned_integer("eventId");
            if (!id) return std::unexpected(id.error());
            app.events().unlisten(webview, *event, *id);
            return json(nullptr);
        }
        // An absent payload is sent as JSON null.
        const json* payload = args.member("payload");
        if (command == "emit") {
            app.emit(*event, payload ? *payload : json(nullptr));
            return json(nullptr);
        }
        if (command == "emit_to") {
            // Every window of this application has one web view of the same label.
            const json* target = args.member("target");
            std::string label;
            // `target` may be a bare label string or an object with a string `label`; anything
            // else is refused.
            if (target && target->is_string()) label = target->get<std::string>();
            else if (target && target->is_object() && target->contains("label") && (*target)["label"].is_string())
                label = (*target)["label"].get<std::string>();
            else return fail("args", "command event|emit_to: `target` must be a label");
            // An unknown label is not an error: the call resolves null and nothing is emitted. A
            // known label leads to the same app.emit call as emit, with no label passed.
            if (app.window(label)) app.emit(*event, payload ? *payload : json(nullptr));
            return json(nullptr);
        }
        return fail("unknown", not_found_text("event|" + std::string(command)));
    }

    static Result<PlatformWindow*> target_window(App& app, const CommandArgs& args) {
        // Defaults to "main" when `label` is absent.
        std::string label = args.optional_string("label").value_or("main");
        PlatformWindow* w = app.window(label);
        if (!w) return fail("window", "window not found: " + label);
        return w;
    }

    // Linear search of the configured windows. It returns null for a window made without a
    // configuration entry, which makes every configuration flag below false.
    static const WindowConfig* window_config(App& app, const std::string& label) {
        for (const auto& w : app.context().config.app.windows)
            if (w.label == label) return &w;
        return nullptr;
    }

    static Result<json> window_command(App& app, std::string_view command, const CommandArgs& args) {
        if (command == "get_all_windows") {
            json labels = json::array();
            for (PlatformWindow* w : app.windows()) labels.push_back(w->label());
            return labels;
        }
        // Every command but get_all_windows needs a target window. A missing window therefore
        // fails before the command name is checked, even for an unknown command.
        auto win = target_window(app, args);
        if (!win) return std::unexpected(win.error());
        PlatformWindow& w = **win;
        // Geometry, scale and configuration are read once up front, even for commands that use
        // none of them, such as title.
        WindowGeometry g = w.geometry();
        double scale = w.scale_factor();
        const WindowConfig* cfg = window_config(app, w.label());
        // Converts logical to physical pixels by adding 0.5 and truncating: width 801 at scale 1.5
        // gives 1201.5 + 0.5, so 1202.
        auto physical = [&](int v) { return static_cast<long>(v * scale + 0.5); };
        if (command == "title") return json(w.title());
        if (command == "inner_size") return json{{"width", physical(g.width)}, {"height", physical(g.height)}};
        if (command == "outer_size")
            return json{{"width", physical(g.outer_width)}, {"height", physical(g.outer_height)}};
        // Both positions answer the same x and y from the geometry.
        if (command == "inner_position" || command == "outer_position")
            return json{{"x", physical(g.x)}, {"y", physical(g.y)}};
        if (command == "scale_factor") return json(scale);
        if (command == "is_maximized") return json(g.maximized);
        if (command == "is_minimized") return json(g.minimized);
        if (command == "is_fullscreen") return json(g.fullscreen);
        if (command == "is_focused") return json(g.focused);
        if (command == "is_decorated") return json(g.decorated);
        if (command == "is_visible") return json(g.visible);
        if (command == "is_resizable") return json(cfg && cfg->resizable);
        if (command == "is_maximizable") return json(cfg && cfg->maximizable);
        if (command == "is_minimizable") return json(cfg && cfg->minimizable);
        if (command == "is_closable") return json(cfg && cfg->closable);
        if (command == "internal_toggle_maximize") {
            // Toggles only when the configuration allows both maximising and resizing; otherwise
            // nothing changes, and the call still resolves null.
            if (cfg && cfg->maximizable && cfg->resizable) w.maximize(!g.maximized);
            return json(nullptr);
        }
        return fail("unknown", not_found_text("window|" + std::string(command)));
    }

    static Result<json> webview_command(App& app, std::string_view command, const CommandArgs& args) {
        if (command == "get_all_webviews") {
            json list = json::array();
            // Each window reports one web view under its own label, so both fields carry the same
            // text.
            for (PlatformWindow* w : app.windows()) list.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
            return list;
        }
        if (command == "webview_size") {
            auto win = target_window(app, args);
            if (!win) return std::unexpected(win.error());
            WindowGeometry g = (*win)->geometry();
            double s = (*win)->scale_factor();
            // Uses the same rounding as window|inner_size, because the web view is measured as the
            // window's inner area.
            return json{{"width", static_cast<long>(g.width * s + 0.5)}, {"height", static_cast<long>(g.height * s + 0.5)}};
        }
        return fail("unknown", not_found_text("webview|" + std::string(command)));
    }

    static Result<json> path_command(App& app, std::string_view command, const CommandArgs& args) {
        auto one = [&]() { return args.string("path"); };
        // join starts from an empty path and resolve from the process's working folder. Each
        // string is appended with /=, so a part with a root directory replaces what came before:
        // ["a", "/b", "c"] gives "/b/c".
        if (command == "join" || command == "resolve") {
            const json* paths = args.member("paths");
            if (!paths || !paths->is_array()) return fail("args", "command path|" + std::string(command) + ": `paths` must be an array of strings");
            fs::path p = command == "resolve" ? fs::current_path() : fs::path();
            for (const auto& part : *paths) {
                if (!part.is_string()) return fail("args", "command path|" + std::string(command) + ": `paths` must be an array of strings");
                p /= part.get<std::string>();
            }
            // lexically_normal folds "." and ".." without touching the file system: "a/./b/../c"
            // becomes "a/c".
            return json(p.lexically_normal().string());
        }
        if (command == "resolve_directory") {
            auto dir = args.string("directory");
            if (!dir) return std::unexpected(dir.error());
            fs::path base;
            // AppData and AppLocalData resolve to the same folder.
            if (*dir == "AppData" || *dir == "AppLocalData") {
                auto d = app.path().app_data_dir();
                if (!d) return std::unexpected(d.error());
                base = *d;
            } else if (*dir == "Home" && std::getenv("HOME")) {
                base = std::getenv("HOME");
            } else if (*dir == "Temp") {
                base = fs::temp_directory_path();
            } else {
                return fail("path", "unknown base directory: " + *dir);
            }
            // An optional `path` is appended, and an absolute one replaces the base.
            if (auto sub = args.optional_string("path")) base /= *sub;
            return json(base.string());
        }
        // All remaining commands take one `path`. An unknown path command without it therefore
        // fails on the missing argument rather than as not found.
        auto p = one();
        if (!p) return std::unexpected(p.error());
        fs::path path(*p);
        if (command == "normalize") return json(path.lexically_normal().string());
        // The parent of a bare name is empty, so "file.txt" gives "".
        if (command == "dirname") return json(path.parent_path().string());
        if (command == "extname") {
            // extension() includes the leading dot, which substr(1) strips: "a/b.tar.gz" gives
            // "gz", while ".bashrc" has no extension and fails.
            std::string ext = path.extension().string();
            if (ext.empty()) return fail("path", "the path has no extension: " + *p);
            return json(ext.substr(1));
        }
        if (command == "basename") {
            std::string base = path.filename().string();
            // `ext` is cut only when the name ends with it exactly: "dir/x.txt" with ".txt" gives
            // "x", and with "txt" gives "x.".
            if (auto ext = args.optional_string("ext"); ext && base.ends_with(*ext)) base.resize(base.size() - ext->size());
            return json(base);
        }
        if (command == "is_absolute") return json(path.is_absolute());
        return fail("unknown", not_found_text("path|" + std::string(command)));
    }
};

}  // namespace

// Each name is compared by content through string_view, exactly and case-sensitively.
bool is_core_group(std::string_view name) {
    for (const char* g : core_groups)
        if (name == g) return true;
    return false;
}

// Each call builds a new extension, which holds no state; its handlers are all static.
std::unique_ptr<Extension> make_core_commands() { return std::make_unique<CoreCommands>(); }

}  // namespace kivo::framework
