#pragma once
// The framework's own command groups: app, event, window, webview, path (and the granted but
// unimplemented image, menu, resources and tray groups, whose commands answer "not found").
#include <string_view>

#include "framework/commands/command_table.hpp"

namespace kivo::framework {

// The commands of the core group `group`, or null when `group` is not one of them.
const CommandTable* core_command_group(std::string_view group);

}  // namespace kivo::framework
