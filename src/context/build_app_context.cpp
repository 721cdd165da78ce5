/*
 * Fills a framework::Context from the program's compiled parts: config, package info, capability
 * set, default window icon and global scripts, with the embedded assets moved into a heap-owned
 * AssetProvider. Each part is built into a local first and then moved into the context, which is
 * returned by value.
 */
#include "context/build_app_context.hpp"

#include <memory>
#include <utility>

#include "context/capability_set.hpp"
#include "context/config.hpp"
#include "context/global_scripts.hpp"
#include "context/package_info.hpp"
#include "context/window_icon.hpp"

namespace kivo::context {

framework::Context build_app_context(EmbeddedAssets assets) {
    framework::Config config = make_config();
    // The assets are moved, not copied; the context owns the provider through this unique_ptr once
    // it is moved in below.
    std::unique_ptr<framework::AssetProvider> provider = std::make_unique<EmbeddedAssets>(std::move(assets));
    framework::PackageInfo package_info = make_package_info();
    framework::CapabilitySet capabilities = build_capability_set();

    framework::Context context;
    context.capabilities = std::move(capabilities);
    context.config = std::move(config);
    context.package_info = std::move(package_info);
    context.app_icon = std::nullopt;  // the application has no icon of its own, and no tray icon
    context.default_window_icon = default_window_icon();
    context.tray_icon = std::nullopt;
    context.assets = std::move(provider);
    context.global_scripts = global_script_sources();
    return context;
}

}  // namespace kivo::context
