#pragma once
// The shell's own page commands: get_hot_folders, save_hot_folders, get_tool_settings,
// save_tool_settings, save_batch_output and ensure_output_dir.
#include "framework/invoke.hpp"

namespace kivo::shell {

// True when `invocation.name` is one of the six commands, exactly and case-sensitively; the call
// has then been answered once, success or error. False for any other name, unanswered, so that
// the framework rejects it with "Command <name> not found".
bool dispatch_page_command(framework::Invocation& invocation);

}  // namespace kivo::shell
