// The permission manifests of the framework's core command groups and of the extensions, as
// compiled tables. Every manifest but the file system's follows one rule: an "allow-" and a
// "deny-" permission per command, named after the command with "_" written "-".
#include <algorithm>
#include <span>
#include <string_view>

#include "context/capability_set.hpp"

namespace kivo::context {
namespace {

using framework::Manifest;
using framework::Permission;
using framework::PermissionSet;
using Names = std::span<const std::string_view>;

// Commands in their default set's order, then the commands left out of it.
struct CommandTable {
    // The name build_manifests registers, e.g. "core:window"; extension_of later strips the
    // "core:" prefix.
    std::string_view manifest;
    // Commands whose allow- permissions make up the default set, in this order.
    Names in_default;
    // Commands that get allow- and deny- permissions but stay out of the default set, so no
    // default reference reaches them.
    Names others;
};

constexpr std::string_view app_default[] = {
    "version", "name", "framework_version", "identifier", "bundle_type", "register_listener", "remove_listener"};
// main_capability references none of these directly, so none of them is granted.
constexpr std::string_view app_others[] = {
    "app_hide",          "app_show",      "default_window_icon", "fetch_data_store_identifiers",
    "remove_data_store", "set_app_theme", "set_dock_visibility"};

constexpr std::string_view event_default[] = {"listen", "unlisten", "emit", "emit_to"};

constexpr std::string_view image_default[] = {"new", "from_bytes", "from_path", "rgba", "size"};

// Every menu command is in the default set; this order becomes the order of the set's members.
constexpr std::string_view menu_default[] = {"new",
                                             "append",
                                             "prepend",
                                             "insert",
                                             "remove",
                                             "remove_at",
                                             "items",
                                             "get",
                                             "popup",
                                             "create_default",
                                             "set_as_app_menu",
                                             "set_as_window_menu",
                                             "text",
                                             "set_text",
                                             "is_enabled",
                                             "set_enabled",
                                             "set_accelerator",
                                             "set_as_windows_menu_for_nsapp",
                                             "set_as_help_menu_for_nsapp",
                                             "is_checked",
                                             "set_checked",
                                             "set_icon"};

constexpr std::string_view path_default[] = {"resolve_directory", "resolve", "normalize", "join",
                                             "dirname",           "extname", "basename",  "is_absolute"};

constexpr std::string_view resources_default[] = {"close"};

constexpr std::string_view tray_default[] = {"new",
                                             "get_by_id",
                                             "remove_by_id",
                                             "set_icon",
                                             "set_menu",
                                             "set_tooltip",
                                             "set_title",
                                             "set_visible",
                                             "set_temp_dir_path",
                                             "set_icon_as_template",
                                             "set_show_menu_on_left_click"};

constexpr std::string_view webview_default[] = {"get_all_webviews", "webview_position", "webview_size",
                                                "internal_toggle_devtools"};
// Creating, moving, resizing, focusing or closing web views stays out of the default set.
constexpr std::string_view webview_others[] = {"clear_all_browsing_data",
                                               "create_webview",
                                               "create_webview_window",
                                               "print",
                                               "reparent",
                                               "set_webview_auto_resize",
                                               "set_webview_background_color",
                                               "set_webview_focus",
                                               "set_webview_position",
                                               "set_webview_size",
                                               "set_webview_zoom",
                                               "webview_close",
                                               "webview_hide",
                                               "webview_show"};

// The window queries are granted; nothing that changes a window is, bar toggling maximize.
constexpr std::string_view window_default[] = {"get_all_windows",    "scale_factor",
                                               "inner_position",     "outer_position",
                                               "inner_size",         "outer_size",
                                               "is_fullscreen",      "is_minimized",
                                               "is_maximized",       "is_focused",
                                               "is_decorated",       "is_resizable",
                                               "is_maximizable",     "is_minimizable",
                                               "is_closable",        "is_visible",
                                               "is_enabled",         "title",
                                               "current_monitor",    "primary_monitor",
                                               "monitor_from_point", "available_monitors",
                                               "cursor_position",    "theme",
                                               "is_always_on_top",   "internal_toggle_maximize"};
// Permissions exist for these, but only an explicit allow- reference would grant them, and
// main_capability makes none.
constexpr std::string_view window_others[] = {
    "center", "close", "create", "destroy", "hide", "maximize", "minimize", "request_user_attention", "show",
    "start_dragging", "start_resize_dragging", "toggle_maximize", "unmaximize", "unminimize",
    // the setters
    "set_title", "set_size", "set_min_size", "set_max_size", "set_position", "set_resizable", "set_maximizable",
    "set_minimizable", "set_closable", "set_decorations", "set_shadow", "set_always_on_top", "set_always_on_bottom",
    "set_visible_on_all_workspaces", "set_content_protected", "set_fullscreen", "set_focus", "set_icon",
    "set_skip_taskbar", "set_cursor_grab", "set_cursor_visible", "set_cursor_icon", "set_cursor_position",
    "set_ignore_cursor_events", "set_progress_bar", "set_badge_count", "set_badge_label", "set_overlay_icon",
    "set_title_bar_style", "set_theme", "set_enabled", "set_effects", "set_size_constraints", "set_background_color",
    "set_focusable", "set_simple_fullscreen"};

// dialog:default reaches allow-open here, and main_capability names dialog:allow-open again,
// giving dialog|open its two grants.
constexpr std::string_view dialog_default[] = {"ask", "confirm", "message", "save", "open"};

// The log and window-state manifests are built, but main_capability references neither, so their
// commands are absent from the expected table.
constexpr std::string_view log_default[] = {"log"};

constexpr std::string_view notification_default[] = {"is_permission_granted",
                                                     "request_permission",
                                                     "notify",
                                                     "register_action_types",
                                                     "register_listener",
                                                     "cancel",
                                                     "get_pending",
                                                     "remove_active",
                                                     "get_active",
                                                     "check_permissions",
                                                     "show",
                                                     "batch",
                                                     "list_channels",
                                                     "delete_channel",
                                                     "create_channel",
                                                     "permission_state"};

// Opening a URL is granted; starting or feeding processes is not.
constexpr std::string_view shell_default[] = {"open"};
// Each still gets allow- and deny- permissions, reachable only by naming them.
constexpr std::string_view shell_others[] = {"execute", "kill", "spawn", "stdin_write"};

constexpr std::string_view window_state_default[] = {"filename", "restore_state", "save_window_state"};

// The core manifest has no permissions of its own: its default set stands for these groups'.
constexpr std::string_view core_default_members[] = {
    "core:path:default",  "core:event:default",     "core:window:default", "core:webview:default", "core:app:default",
    "core:image:default", "core:resources:default", "core:menu:default",   "core:tray:default"};

// E.g. "read_text_file" becomes "read-text-file"; only underscores change.
std::string dashed(std::string_view command) {
    std::string out(command);
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

// Only the identifier is set; command and scope lists start empty, so a permission built with
// nothing more carries neither.
Permission make_permission(std::string identifier) {
    Permission p;
    p.identifier = std::move(identifier);
    return p;
}

// Members are reference strings the expander resolves later, bare ones within the owning manifest;
// the second field is left empty.
PermissionSet make_set(std::string identifier, std::vector<std::string> members) {
    return PermissionSet{std::move(identifier), "", std::move(members)};
}

// Inserts in byte order of the identifier. Sorting an index rather than the records themselves
// and inserting with an end hint keeps the start-up build to one pass of small allocations.
template <class Map, class Item>
void store(Map& map, std::vector<Item> items) {
    // Sorting indices avoids moving whole records during the sort; each item is then moved exactly
    // once, into the map.
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return items[a].identifier < items[b].identifier; });
    for (size_t i : order) {
        // The key is copied first because items[i] is moved in the same call, and the order in
        // which arguments are evaluated is unspecified.
        std::string id = items[i].identifier;
        // With keys arriving in ascending order the end hint makes each insertion constant time; a
        // repeated identifier is stored only once, as emplace_hint never replaces an existing key.
        map.emplace_hint(map.end(), std::move(id), std::move(items[i]));
    }
}

// The overloads choose the permissions or the sets map by the vector's element type.
void store(Manifest& m, std::vector<Permission> permissions) { store(m.permissions, std::move(permissions)); }
void store(Manifest& m, std::vector<PermissionSet> sets) { store(m.permission_sets, std::move(sets)); }

// Two permissions per command plus a default set of the in-default allows. E.g. "is_always_on_top"
// yields allow-is-always-on-top with commands_allow ["is_always_on_top"] and deny-is-always-on-top
// with commands_deny ["is_always_on_top"].
Manifest by_command(const CommandTable& table) {
    Manifest m;
    std::vector<Permission> permissions;
    // Exactly two permissions per command, so this reserve is exact.
    permissions.reserve(2 * (table.in_default.size() + table.others.size()));
    std::vector<std::string> defaults;
    defaults.reserve(table.in_default.size());
    auto add = [&](std::string_view command) {
        std::string name = dashed(command);
        Permission allow = make_permission("allow-" + name);
        // The command keeps its underscores; only the identifier is dashed.
        allow.commands_allow.emplace_back(command);
        Permission deny = make_permission("deny-" + name);
        deny.commands_deny.emplace_back(command);
        permissions.push_back(std::move(allow));
        permissions.push_back(std::move(deny));
    };
    for (std::string_view c : table.in_default) {
        add(c);
        // Default-set members are bare identifiers, resolved inside this manifest.
        defaults.push_back("allow-" + dashed(c));
    }
    for (std::string_view c : table.others) add(c);
    store(m, std::move(permissions));
    // The default set holds only allow- permissions, so no default reference ever adds a denied
    // key.
    m.default_set = make_set("default", std::move(defaults));
    return m;
}

// ---- the file system --------------------------------------------------------------------------

constexpr std::string_view fs_commands[] = {"copy_file",
                                            "create",
                                            "exists",
                                            "fstat",
                                            "ftruncate",
                                            "lstat",
                                            "mkdir",
                                            "open",
                                            "read",
                                            "read_dir",
                                            "read_file",
                                            "read_text_file",
                                            "read_text_file_lines",
                                            "read_text_file_lines_next",
                                            "remove",
                                            "rename",
                                            "seek",
                                            "size",
                                            "stat",
                                            "truncate",
                                            "unwatch",
                                            "watch",
                                            "write",
                                            "write_file",
                                            "write_text_file"};

// Commands an allow- permission grants beyond its own, because they only work together.
struct Companions {
    // The command whose allow- permission receives the extra commands.
    std::string_view command;
    Names also;
};
constexpr std::string_view lines_companions[] = {"read_text_file_lines_next"};
constexpr std::string_view write_file_companions[] = {"open", "write"};
// allow-read-text-file-lines also grants read_text_file_lines_next, and allow-write-file also
// grants open and write.
constexpr Companions fs_companions[] = {{"read_text_file_lines", lines_companions},
                                        {"write_file", write_file_companions}};

// A permission granting a fixed list of commands, with no deny- counterpart.
struct Group {
    std::string_view identifier;
    Names commands;
};
constexpr std::string_view read_all[] = {"read_dir",
                                         "read_file",
                                         "read",
                                         "open",
                                         "read_text_file",
                                         "read_text_file_lines",
                                         "read_text_file_lines_next",
                                         "seek",
                                         "stat",
                                         "lstat",
                                         "fstat",
                                         "exists",
                                         "watch",
                                         "unwatch"};
constexpr std::string_view read_dirs[] = {"read_dir", "stat", "lstat", "fstat", "exists"};
constexpr std::string_view read_files[] = {
    "read_file", "read",  "open",  "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "seek",
    "stat",      "lstat", "fstat", "exists"};
// Like read_dirs, plus size.
constexpr std::string_view read_meta[] = {"read_dir", "stat", "lstat", "fstat", "exists", "size"};
constexpr std::string_view write_all[] = {"mkdir",    "create",    "copy_file", "remove",     "rename",
                                          "truncate", "ftruncate", "write",     "write_file", "write_text_file"};
// write_all without mkdir.
constexpr std::string_view write_files[] = {"create",    "copy_file", "remove",     "rename",         "truncate",
                                            "ftruncate", "write",     "write_file", "write_text_file"};
// These two name a scope permission among their commands; no command of that name exists, so the
// key they produce grants nothing.
constexpr std::string_view create_app_dirs[] = {"mkdir", "scope-app-index"};
constexpr std::string_view read_app_dirs[] = {
    "read_dir", "read_file",          "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
    "exists",   "scope-app-recursive"};
// "scope" names a permission that grants no command and carries no scope.
constexpr Group fs_groups[] = {{"create-app-specific-dirs", create_app_dirs},
                               {"read-all", read_all},
                               {"read-app-specific-dirs-recursive", read_app_dirs},
                               {"read-dirs", read_dirs},
                               {"read-files", read_files},
                               {"read-meta", read_meta},
                               {"scope", {}},
                               {"write-all", write_all},
                               {"write-files", write_files}};

// A scope directory name and the path variables its scope permissions cover.
struct Directory {
    std::string_view name;
    Names variables;
};
// The "app" directory stands for all five application folders, so each of its scope permissions
// lists five or ten paths.
constexpr std::string_view app_dirs[] = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"};
// Every other directory covers exactly one variable.
constexpr std::string_view v_appcache[] = {"$APPCACHE"}, v_appconfig[] = {"$APPCONFIG"}, v_appdata[] = {"$APPDATA"},
                           v_applocaldata[] = {"$APPLOCALDATA"}, v_applog[] = {"$APPLOG"}, v_audio[] = {"$AUDIO"},
                           v_cache[] = {"$CACHE"}, v_config[] = {"$CONFIG"}, v_data[] = {"$DATA"},
                           v_desktop[] = {"$DESKTOP"}, v_document[] = {"$DOCUMENT"}, v_download[] = {"$DOWNLOAD"},
                           v_exe[] = {"$EXE"}, v_font[] = {"$FONT"}, v_home[] = {"$HOME"},
                           v_localdata[] = {"$LOCALDATA"}, v_log[] = {"$LOG"}, v_picture[] = {"$PICTURE"},
                           v_public[] = {"$PUBLIC"}, v_resource[] = {"$RESOURCE"}, v_runtime[] = {"$RUNTIME"},
                           v_temp[] = {"$TEMP"}, v_template[] = {"$TEMPLATE"}, v_video[] = {"$VIDEO"};
// Each entry yields three scope permissions and six permission sets in file_system.
constexpr Directory fs_directories[] = {{"app", app_dirs},
                                        {"appcache", v_appcache},
                                        {"appconfig", v_appconfig},
                                        {"appdata", v_appdata},
                                        {"applocaldata", v_applocaldata},
                                        {"applog", v_applog},
                                        {"audio", v_audio},
                                        {"cache", v_cache},
                                        {"config", v_config},
                                        {"data", v_data},
                                        {"desktop", v_desktop},
                                        {"document", v_document},
                                        {"download", v_download},
                                        {"exe", v_exe},
                                        {"font", v_font},
                                        {"home", v_home},
                                        {"localdata", v_localdata},
                                        {"log", v_log},
                                        {"picture", v_picture},
                                        {"public", v_public},
                                        {"resource", v_resource},
                                        {"runtime", v_runtime},
                                        {"temp", v_temp},
                                        {"template", v_template},
                                        {"video", v_video}};

// One scope entry: a JSON object with the single key "path".
nlohmann::json path_entry(std::string path) {
    nlohmann::json entry = nlohmann::json::object();
    entry["path"] = std::move(path);
    return entry;
}

// suffix "" = the directory alone, "/*" = and its direct entries, "/**" = and everything beneath.
std::vector<nlohmann::json> scope_entries(Names variables, std::string_view suffix) {
    std::vector<nlohmann::json> out;
    out.reserve(variables.size() * (suffix.empty() ? 1 : 2));
    for (std::string_view v : variables) {
        out.push_back(path_entry(std::string(v)));
        if (!suffix.empty()) out.push_back(path_entry(std::string(v) + std::string(suffix)));
    }
    return out;
}

// The one manifest not made by by_command: per-command allow/deny pairs with companions, group
// permissions granting several commands at once, and for each directory three scope permissions
// and six sets that pair a command group with a scope.
Manifest file_system() {
    Manifest m;
    std::vector<Permission> permissions;
    // 136 = 25 commands × 2 + 9 groups + 25 directories × 3 scopes + 2 webview-data permissions.
    permissions.reserve(136);
    for (std::string_view c : fs_commands) {
        std::string name = dashed(c);
        Permission allow = make_permission("allow-" + name);
        allow.commands_allow.emplace_back(c);
        // Companions follow the command itself; the deny- side never receives them.
        for (const Companions& comp : fs_companions)
            if (comp.command == c)
                allow.commands_allow.insert(allow.commands_allow.end(), comp.also.begin(), comp.also.end());
        Permission deny = make_permission("deny-" + name);
        deny.commands_deny.emplace_back(c);
        permissions.push_back(std::move(allow));
        permissions.push_back(std::move(deny));
    }
    for (const Group& g : fs_groups) {
        Permission p = make_permission(std::string(g.identifier));
        // Group permissions have no deny- counterpart.
        p.commands_allow.assign(g.commands.begin(), g.commands.end());
        permissions.push_back(std::move(p));
    }
    std::vector<PermissionSet> sets;
    // 151 = 25 directories × 6 sets + deny-default.
    sets.reserve(151);
    for (const Directory& d : fs_directories) {
        std::string dir(d.name);
        // For "home": scope-home, scope-home-index and scope-home-recursive.
        std::string plain = "scope-" + dir, index = plain + "-index", recursive = plain + "-recursive";
        Permission p = make_permission(plain);
        p.scope_allow = scope_entries(d.variables, "/*");
        permissions.push_back(std::move(p));
        // make_permission returns a fresh value, so the moved-from p carries nothing over.
        p = make_permission(index);
        p.scope_allow = scope_entries(d.variables, "");
        permissions.push_back(std::move(p));
        p = make_permission(recursive);
        p.scope_allow = scope_entries(d.variables, "/**");
        permissions.push_back(std::move(p));

        std::string allow = "allow-" + dir;
        // E.g. allow-home-read = {read-all, scope-home}. compose files the halves apart:
        // read-all's commands become grants, scope-home's paths go into fs's global scope, which
        // capability_differences requires to be empty.
        sets.push_back(make_set(allow + "-meta", {"read-meta", index}));
        sets.push_back(make_set(allow + "-meta-recursive", {"read-meta", recursive}));
        sets.push_back(make_set(allow + "-read", {"read-all", plain}));
        sets.push_back(make_set(allow + "-read-recursive", {"read-all", recursive}));
        sets.push_back(make_set(allow + "-write", {"write-all", plain}));
        sets.push_back(make_set(allow + "-write-recursive", {"write-all", recursive}));
    }
    // The engine's own data folders: named so that they can be referenced, and carrying nothing.
    permissions.push_back(make_permission("deny-webview-data-linux"));
    permissions.push_back(make_permission("deny-webview-data-windows"));
    // Both members hold neither commands nor scope, so reaching this set adds only an empty global
    // scope entry for fs.
    sets.push_back(make_set("deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"}));

    // Permissions and sets live in separate maps; if one identifier were in both, walk would take
    // the set.
    store(m, std::move(permissions));
    store(m, std::move(sets));
    // Reaches mkdir and the read commands through two group permissions, plus deny-default; no
    // scope permission is a member, so fs's global scope stays empty.
    m.default_set =
        make_set("default", {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"});
    return m;
}

}  // namespace

// Returns the manifests in registration order, not sorted: core, the ten command tables, fs, then
// four more, sixteen in all, matching the reserve.
std::vector<std::pair<std::string, framework::Manifest>> build_manifests() {
    std::vector<std::pair<std::string, Manifest>> out;
    out.reserve(16);
    Manifest core;
    // The core manifest has a default set and nothing else; its members are qualified references
    // into the group manifests added below.
    core.default_set = make_set("default", {std::begin(core_default_members), std::end(core_default_members)});
    out.emplace_back("core", std::move(core));
    // dialog sits among the core groups but lacks the "core:" prefix, so its key extension stays
    // "dialog".
    const CommandTable core_groups[] = {{"core:app", app_default, app_others},
                                        {"core:event", event_default, {}},
                                        {"core:image", image_default, {}},
                                        {"core:menu", menu_default, {}},
                                        {"core:path", path_default, {}},
                                        {"core:resources", resources_default, {}},
                                        {"core:tray", tray_default, {}},
                                        {"core:webview", webview_default, webview_others},
                                        {"core:window", window_default, window_others},
                                        {"dialog", dialog_default, {}}};
    for (const CommandTable& t : core_groups) out.emplace_back(std::string(t.manifest), by_command(t));
    out.emplace_back("fs", file_system());
    // Registered after fs; Expander finds manifests by name, so their position does not change
    // resolution.
    const CommandTable rest[] = {{"log", log_default, {}},
                                 {"notification", notification_default, {}},
                                 {"shell", shell_default, shell_others},
                                 {"window-state", window_state_default, {}}};
    for (const CommandTable& t : rest) out.emplace_back(std::string(t.manifest), by_command(t));
    return out;
}

}  // namespace kivo::context
