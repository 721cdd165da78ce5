#pragma once
// kivo's package information, as the framework's name and version queries report it.
#include "framework/runtime/context.hpp"

namespace kivo::context {

// Stops the process (status 101) if the compiled-in version text does not parse.
framework::PackageInfo make_package_info();

}  // namespace kivo::context
