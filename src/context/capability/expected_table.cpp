/*
 * Holds the hand-written list of allowed command keys with their grant counts and compares a
 * resolved capability against it. capability_differences walks resolved.allowed and the table
 * together in one merge pass, reporting keys present on one side only and checking the grants of
 * keys present on both. It then reports anything in the denied and command-scope tables, any
 * global scope other than an empty one for fs, and the application-manifest flag.
 */
#include "context/capability/expected_table.hpp"

#include <algorithm>
#include <array>

namespace kivo::context::capability {
namespace {

// A count of 2 marks a command reached both through a default set and through a reference naming
// it again in main_capability: dialog|open, fs|read_file and shell|open. fs|scope-app-index and
// fs|scope-app-recursive appear because fs group permissions list those names among their
// commands.
constexpr ExpectedKey expected[] = {
    {"app", "bundle_type", 1},
    {"app", "framework_version", 1},
    {"app", "identifier", 1},
    {"app", "name", 1},
    {"app", "register_listener", 1},
    {"app", "remove_listener", 1},
    {"app", "version", 1},
    {"dialog", "ask", 1},
    {"dialog", "confirm", 1},
    {"dialog", "message", 1},
    {"dialog", "open", 2},
    {"dialog", "save", 1},
    {"event", "emit", 1},
    {"event", "emit_to", 1},
    {"event", "listen", 1},
    {"event", "unlisten", 1},
    {"fs", "exists", 1},
    {"fs", "mkdir", 1},
    {"fs", "read_dir", 1},
    {"fs", "read_file", 2},
    {"fs", "read_text_file", 1},
    {"fs", "read_text_file_lines", 1},
    {"fs", "read_text_file_lines_next", 1},
    {"fs", "scope-app-index", 1},
    {"fs", "scope-app-recursive", 1},
    {"image", "from_bytes", 1},
    {"image", "from_path", 1},
    {"image", "new", 1},
    {"image", "rgba", 1},
    {"image", "size", 1},
    {"menu", "append", 1},
    {"menu", "create_default", 1},
    {"menu", "get", 1},
    {"menu", "insert", 1},
    {"menu", "is_checked", 1},
    {"menu", "is_enabled", 1},
    {"menu", "items", 1},
    {"menu", "new", 1},
    {"menu", "popup", 1},
    {"menu", "prepend", 1},
    {"menu", "remove", 1},
    {"menu", "remove_at", 1},
    {"menu", "set_accelerator", 1},
    {"menu", "set_as_app_menu", 1},
    {"menu", "set_as_help_menu_for_nsapp", 1},
    {"menu", "set_as_window_menu", 1},
    {"menu", "set_as_windows_menu_for_nsapp", 1},
    {"menu", "set_checked", 1},
    {"menu", "set_enabled", 1},
    {"menu", "set_icon", 1},
    {"menu", "set_text", 1},
    {"menu", "text", 1},
    {"notification", "batch", 1},
    {"notification", "cancel", 1},
    {"notification", "check_permissions", 1},
    {"notification", "create_channel", 1},
    {"notification", "delete_channel", 1},
    {"notification", "get_active", 1},
    {"notification", "get_pending", 1},
    {"notification", "is_permission_granted", 1},
    {"notification", "list_channels", 1},
    {"notification", "notify", 1},
    {"notification", "permission_state", 1},
    {"notification", "register_action_types", 1},
    {"notification", "register_listener", 1},
    {"notification", "remove_active", 1},
    {"notification", "request_permission", 1},
    {"notification", "show", 1},
    {"path", "basename", 1},
    {"path", "dirname", 1},
    {"path", "extname", 1},
    {"path", "is_absolute", 1},
    {"path", "join", 1},
    {"path", "normalize", 1},
    {"path", "resolve", 1},
    {"path", "resolve_directory", 1},
    {"resources", "close", 1},
    {"shell", "open", 2},
    {"tray", "get_by_id", 1},
    {"tray", "new", 1},
    {"tray", "remove_by_id", 1},
    {"tray", "set_icon", 1},
    {"tray", "set_icon_as_template", 1},
    {"tray", "set_menu", 1},
    {"tray", "set_show_menu_on_left_click", 1},
    {"tray", "set_temp_dir_path", 1},
    {"tray", "set_title", 1},
    {"tray", "set_tooltip", 1},
    {"tray", "set_visible", 1},
    {"webview", "get_all_webviews", 1},
    {"webview", "internal_toggle_devtools", 1},
    {"webview", "webview_position", 1},
    {"webview", "webview_size", 1},
    {"window", "available_monitors", 1},
    {"window", "current_monitor", 1},
    {"window", "cursor_position", 1},
    {"window", "get_all_windows", 1},
    {"window", "inner_position", 1},
    {"window", "inner_size", 1},
    {"window", "internal_toggle_maximize", 1},
    {"window", "is_always_on_top", 1},
    {"window", "is_closable", 1},
    {"window", "is_decorated", 1},
    {"window", "is_enabled", 1},
    {"window", "is_focused", 1},
    {"window", "is_fullscreen", 1},
    {"window", "is_maximizable", 1},
    {"window", "is_maximized", 1},
    {"window", "is_minimizable", 1},
    {"window", "is_minimized", 1},
    {"window", "is_resizable", 1},
    {"window", "is_visible", 1},
    {"window", "monitor_from_point", 1},
    {"window", "outer_position", 1},
    {"window", "outer_size", 1},
    {"window", "primary_monitor", 1},
    {"window", "scale_factor", 1},
    {"window", "theme", 1},
    {"window", "title", 1},
};

// Extension first, then command, each compared byte by byte as string_view does.
constexpr bool key_less(const ExpectedKey& a, const ExpectedKey& b) {
    return a.extension != b.extension ? a.extension < b.extension : a.command < b.command;
}
// The comparison below walks both tables in step, so the table must be strictly ordered.
static_assert(std::ranges::is_sorted(expected, key_less) &&
                  std::ranges::adjacent_find(expected, [](const ExpectedKey& a,
                                                          const ExpectedKey& b) { return !key_less(a, b); }) ==
                      std::end(expected),
              "expected capability keys must be in strict byte order");
// Adding or removing a row without updating this count stops the build.
static_assert(std::size(expected) == 119);

// Each grant must carry exactly this one window pattern.
constexpr std::string_view granted_window = "main";

// Formats a missing expected key as extension|command.
std::string written(std::string_view extension, std::string_view command) {
    std::string s(extension);
    s += '|';
    s += command;
    return s;
}

// A count mismatch is reported once; then every grant is checked on its own, and one grant can
// yield several lines.
void check_grants(const std::string& key, const std::vector<framework::Grant>& grants, unsigned count,
                  std::vector<std::string>& out) {
    if (grants.size() != count)
        out.push_back(key + ": " + std::to_string(grants.size()) + " grants, expected " + std::to_string(count));
    for (size_t i = 0; i < grants.size(); ++i) {
        const framework::Grant& g = grants[i];
        std::string where = key + " grant " + std::to_string(i + 1) + ": ";
        if (g.context != framework::Grant::Context::Local || !g.remote_urls.empty())
            out.push_back(where + "not limited to local pages");
        if (g.windows.size() != 1 || g.windows[0].text() != granted_window)
            out.push_back(where + "window patterns other than [\"main\"]");
        if (!g.webviews.empty()) out.push_back(where + "has web-view patterns");
        if (g.scope_id) out.push_back(where + "names a command scope");
    }
}

}  // namespace

std::span<const ExpectedKey> expected_allowed_keys() { return expected; }

std::vector<std::string> capability_differences(const framework::ResolvedCapability& resolved) {
    std::vector<std::string> out;
    auto it = resolved.allowed.begin();
    const ExpectedKey* e = std::begin(expected);
    // Two-pointer merge: a resolved key that sorts first is extra, a table key that sorts first is
    // missing, equal keys are compared grant by grant. It relies on resolved.allowed iterating in
    // the order that <=> against CommandKeyView defines, the order key_less enforces on the table.
    // E.g. a resolved window|close, absent from the table, is reported extra while the table's
    // window|current_monitor waits for the next step.
    while (it != resolved.allowed.end() || e != std::end(expected)) {
        bool take_actual =
            e == std::end(expected) ||
            (it != resolved.allowed.end() && (it->first <=> framework::CommandKeyView{e->extension, e->command}) < 0);
        bool take_expected =
            it == resolved.allowed.end() ||
            (e != std::end(expected) && (it->first <=> framework::CommandKeyView{e->extension, e->command}) > 0);
        if (take_actual) {
            out.push_back("unexpected allowed key " + it->first.written());
            ++it;
        } else if (take_expected) {
            out.push_back("missing allowed key " + written(e->extension, e->command));
            ++e;
        } else {
            check_grants(it->first.written(), it->second, e->grants, out);
            ++it;
            ++e;
        }
    }
    // The main capability denies nothing and names no command scope, so every entry in these
    // tables is a difference.
    for (const auto& [key, grants] : resolved.denied) out.push_back("unexpected denied key " + key.written());
    for (const auto& [id, entries] : resolved.command_scopes)
        out.push_back("unexpected command scope " + std::to_string(id));
    // fs must appear: its default set reaches deny-default's two permissions, which hold neither
    // commands nor scope, and compose records that as an empty global scope for fs.
    bool fs_seen = false;
    for (const auto& [extension, scope] : resolved.global_scopes) {
        if (extension != "fs") {
            out.push_back("unexpected global scope of " + extension);
            continue;
        }
        fs_seen = true;
        if (!scope.allow.empty() || !scope.deny.empty())
            out.push_back("global scope of fs is not empty (" + std::to_string(scope.allow.size()) + " allowed, " +
                          std::to_string(scope.deny.size()) + " denied)");
    }
    // An absent entry is reported too, since an extension with no entry differs from one whose
    // scope is empty.
    if (!fs_seen) out.push_back("missing global scope of fs");
    if (resolved.has_app_manifest) out.push_back("application commands would be checked");
    return out;
}

}  // namespace kivo::context::capability
