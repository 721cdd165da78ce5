/*
 * Builds the manifests, resolves the main capability against them, and stops the process through
 * framework::fatal when the result differs from the expected table, one difference per line. Only
 * after that check are the manifests moved into the set.
 */
#include "context/capability/expected_table.hpp"
#include "context/capability_set.hpp"
#include "framework/runtime/fatal.hpp"

namespace kivo::context {

framework::CapabilitySet build_capability_set() {
    auto manifests = build_manifests();
    framework::CapabilitySet set;
    set.resolved = resolve_capability(manifests);
    if (auto differences = capability::capability_differences(set.resolved); !differences.empty()) {
        std::string message = "the capability set differs from what pages may call:";
        for (const std::string& d : differences) message += "\n  " + d;
        framework::fatal(message);
    }
    // Moving comes last because resolution and the check read the manifests in place.
    for (auto& [name, manifest] : manifests) set.manifests.emplace(std::move(name), std::move(manifest));
    return set;
}

}  // namespace kivo::context
