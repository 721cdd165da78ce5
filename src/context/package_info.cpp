/*
 * Builds the package record, parsing the same version text that make_config sets.
 */
#include "context/package_info.hpp"

#include <string>
#include <utility>

#include "context/settings.hpp"
#include "framework/runtime/fatal.hpp"

namespace kivo::context {

framework::PackageInfo make_package_info() {
    framework::PackageInfo info;
    info.name = "kivo";
    auto version = framework::SemVer::parse("1.0.3");
    // Text that does not parse stops the process through fatal before any later field is set.
    if (!version) framework::fatal(version.error().message);
    info.version = std::move(*version);
    info.authors = std::string(settings::authors);
    info.description = "kivo \u2014 private file tools that run on your device";
    info.crate_name = "kivo";
    return info;
}

}  // namespace kivo::context
