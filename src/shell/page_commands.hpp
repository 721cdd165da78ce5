#pragma once
// The shell's own page commands: get_hot_folders, save_hot_folders, get_tool_settings,
// save_tool_settings, save_batch_output and ensure_output_dir.
#include "framework/commands/command_table.hpp"

namespace kivo::shell {

// The six commands as the application's page-command table (AppBuilder::page_commands). Each
// reads its arguments key by key from the call's text, in the order the command names them, so
// the first bad one is the one reported, and save_batch_output's bytes never become a tree.
framework::CommandTable page_commands();

}  // namespace kivo::shell
