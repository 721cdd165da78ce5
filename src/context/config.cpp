#include "context/config.hpp"

#include <string>
#include <utility>

#include "context/settings.hpp"
#include "framework/runtime/fatal.hpp"

namespace kivo::context {
namespace {

framework::WindowConfig main_window() {
    framework::WindowConfig window;  // every field not set here keeps the framework's default
    window.label = "main";
    window.url = "hub/index.html";
    window.title = "kivo";
    window.width = 1200.0;
    window.height = 800.0;
    window.min_width = 900.0;
    window.min_height = 600.0;
    return window;
}

framework::SecurityConfig security() {
    framework::SecurityConfig security;
    // Any absolute path may be read through the asset scheme: the tools open files the user
    // names from anywhere on the disk.
    security.asset_protocol.scope_allow = {"**"};
    return security;
}

}  // namespace

framework::Config make_config() {
    framework::Config config;
    config.product_name = "kivo";
    config.version = "1.0.3";
    config.identifier = "app.kivo.desktop";

    config.app.windows.push_back(main_window());
    config.app.security = security();
    config.app.tray_icon = false;
    config.app.macos_private_api = false;
    config.app.with_global_api = true;
    config.app.enable_gtk_app_id = false;

    config.build.frontend_dist = std::string(settings::frontend_dist);
    config.build.dev_url_text = std::string(settings::dev_url);
    auto dev_url = framework::Url::parse(settings::dev_url);
    if (!dev_url) framework::fatal(dev_url.error().message);
    config.build.dev_url = std::move(*dev_url);

    config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};

    // The shell extension opens only mail, telephone and web addresses when "open" is on.
    nlohmann::json shell = nlohmann::json::object();
    shell["open"] = true;
    config.plugins = nlohmann::json::object();
    config.plugins["shell"] = std::move(shell);
    return config;
}

}  // namespace kivo::context
