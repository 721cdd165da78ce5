#pragma once
// The framework's own command groups: app, event, window, webview, path (and the granted but
// unimplemented image, menu, resources and tray groups, whose commands answer "not found").
#include <memory>
#include <string_view>

#include "framework/extension.hpp"

namespace kivo::framework {

bool is_core_group(std::string_view name);
std::unique_ptr<Extension> make_core_commands();

}  // namespace kivo::framework
