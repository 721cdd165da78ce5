#pragma once
// How the application's capability follows from the manifests: its references are expanded
// through permission sets and default sets down to permissions, and each permission's commands
// become grants under their command keys.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/access/capability.hpp"
#include "framework/runtime/error.hpp"

namespace kivo::context::capability {

using Manifests = std::vector<std::pair<std::string, framework::Manifest>>;

// What one capability grants: a list of references of the form "<manifest>:<identifier>", where
// the identifier "default" names the manifest's default set.
struct CapabilityDefinition {
    std::vector<std::string_view> windows;  // glob patterns of window labels
    bool local = true;                      // pages of the application origin only
    std::vector<std::string_view> references;
};

// The one capability of this application: the window "main", local pages.
const CapabilityDefinition& main_capability();

// Fails on a reference to a manifest or identifier that does not exist, on a cycle among sets,
// on a window pattern that does not compile, and on a permission that carries both commands and
// scope entries (no manifest has one, and silently dropping its scope would widen it).
framework::Result<framework::ResolvedCapability> compose(const Manifests& manifests,
                                                         const CapabilityDefinition& capability);

}  // namespace kivo::context::capability
