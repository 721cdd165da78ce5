#pragma once
// Build settings of the product, fixed when the program is compiled. The build may override
// them through the CMake cache variables KIVO_AUTHORS, KIVO_WEBSITE_URL and KIVO_DEV_URL.
#include <string_view>

#ifndef KIVO_AUTHORS
#define KIVO_AUTHORS "kivo"
#endif
#ifndef KIVO_WEBSITE_URL
#define KIVO_WEBSITE_URL "https://kivo.app"
#endif
#ifndef KIVO_DEV_URL
#define KIVO_DEV_URL "http://localhost:5180/"
#endif

namespace kivo::context::settings {

// The maker's name, carried by the package information.
inline constexpr std::string_view authors = KIVO_AUTHORS;
// The product web site that the Help menu opens.
inline constexpr std::string_view website_url = KIVO_WEBSITE_URL;
// Where the front end is served during development runs.
inline constexpr std::string_view dev_url = KIVO_DEV_URL;
// The front-end folder, relative to the configuration's own folder.
inline constexpr std::string_view frontend_dist = "../dist";

}  // namespace kivo::context::settings
