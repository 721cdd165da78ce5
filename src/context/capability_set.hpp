#pragma once
// The compiled capability set: the permission manifests of the framework's core groups and of
// the extensions, and the capability that pages of the window "main" are granted.
#include <string>
#include <utility>
#include <vector>

#include "framework/access/capability.hpp"

namespace kivo::context {

// The 16 manifests, keyed by extension name, in the order core, core:app, core:event, core:image,
// core:menu, core:path, core:resources, core:tray, core:webview, core:window, dialog, fs, log,
// notification, shell, window-state.
std::vector<std::pair<std::string, framework::Manifest>> build_manifests();

// The application's capability expanded through the manifests down to command keys. A reference
// the manifests cannot satisfy is fatal.
framework::ResolvedCapability resolve_capability(
    const std::vector<std::pair<std::string, framework::Manifest>>& manifests);

// Manifests plus the resolved capability, checked against the expected table of what pages may
// call; any difference is fatal, so a manifest change can never silently widen or narrow it.
framework::CapabilitySet build_capability_set();

}  // namespace kivo::context
