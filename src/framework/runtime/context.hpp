#pragma once
// The application context: the one compiled value the framework is built from.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/answers/assets.hpp"
#include "framework/access/capability.hpp"
#include "framework/runtime/config.hpp"
#include "framework/runtime/semver.hpp"

namespace kivo::framework {

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string crate_name;  // the package name
};

// Straight RGBA, 8 bits a channel, rows from the top; refers to constant data.
struct Icon {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct Context {
    Config config;
    PackageInfo package_info;
    std::optional<Icon> app_icon;
    Icon default_window_icon;
    std::optional<Icon> tray_icon;
    CapabilitySet capabilities;
    std::unique_ptr<AssetProvider> assets;
    // Added to every frame at document start, in this order.
    std::vector<std::string_view> global_scripts;
};

}  // namespace kivo::framework
