/*
 * Plain configuration records with framework defaults, aggregated into `Config`. The application
 * reads the window list, the asset-protocol scope lists, the identifier and the per-extension
 * settings from it at build and start-up.
 */
#pragma once
// The compiled configuration record the framework is built from. Field defaults are the
// framework's own defaults; the application sets what differs.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/text/url.hpp"

namespace kivo::framework {

// One window the application may create at start-up. Its label is the key under which the App
// tracks it and finds it for events.
struct WindowConfig {
    std::string label = "main";
    std::string url = "index.html";  // a page inside the asset table
    std::string title = "kivo-app";
    double width = 800.0;
    double height = 600.0;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<double> x, y;

    // False leaves the window out of start-up creation entirely.
    bool create = true;
    bool drag_drop_enabled = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool focus = true;
    bool focusable = true;
    // A visible window is shown only after the setup hook has run, not when it is created.
    bool visible = true;
    bool decorations = true;
    bool shadow = true;
    bool allow_link_preview = true;

    bool center = false;
    bool fullscreen = false;
    bool transparent = false;
    bool maximized = false;
    bool always_on_bottom = false;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    bool javascript_disabled = false;
    bool disable_input_accessory_view = false;

    std::optional<std::string> user_agent;
    std::optional<std::string> background_color;
    std::optional<bool> devtools;
};

struct AssetProtocolConfig {
    // These lists seed the asset scope at build time; a pattern the scope rejects fails the build.
    std::vector<std::string> scope_allow;
    std::vector<std::string> scope_deny;
    bool enable = true;  // not read at run time: the asset scheme is always registered
};

struct SecurityConfig {
    std::optional<std::string> csp;
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    bool dangerous_disable_asset_csp_modification = false;
    AssetProtocolConfig asset_protocol;
    bool isolation_pattern = false;  // false: the plain pattern
    std::vector<std::string> capabilities;
};

struct AppSection {
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    bool tray_icon = false;
    bool macos_private_api = false;
    bool with_global_api = true;
    bool enable_gtk_app_id = false;
};

struct BuildConfig {
    std::string frontend_dist;
    std::string dev_url_text;
    Url dev_url;
};

struct BundleConfig {
    std::vector<std::string> icons;
};

struct Config {
    std::string product_name;
    std::string version;
    // This value becomes the path resolver's identifier, giving for example
    // $XDG_DATA_HOME/<identifier> as the data directory.
    std::string identifier;
    std::optional<std::string> main_binary_name;
    AppSection app;
    BuildConfig build;
    BundleConfig bundle;
    // Looked up by extension name at build; an extension without an entry is set up with null
    // settings.
    nlohmann::json plugins = nlohmann::json::object();  // extension name -> its settings
};

}  // namespace kivo::framework
