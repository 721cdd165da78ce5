/*
 * The shell's six page-command handlers and the table that registers them. Each handler builds
 * PageArgs over the call's body, reads its keys in order and returns the first failure unchanged,
 * because PageArgs has already wrapped it for the page. The values then go to the hot-folder,
 * tool-settings or output-file functions. Commands that only save answer JSON null;
 * ensure_output_dir answers with the path it was given.
 */
#include "shell/page_commands.hpp"

#include <string_view>

#include "framework/runtime/app.hpp"
#include "shell/hot_folder.hpp"
#include "framework/text/json_reader.hpp"
#include "shell/output_files.hpp"
#include "shell/page_args.hpp"
#include "shell/tool_settings.hpp"

namespace kivo::shell {

namespace {

using framework::CommandCall;
using framework::CommandResult;
using framework::found_text_of;
using nlohmann::json;

CommandResult get_hot_folders(CommandCall& call) {
    // Whatever arguments came, the page gets the list: the hub asks without any.
    return framework::JsonText{hot_folders_compact(load_hot_folders(call.app))};
}

// The list is checked in three steps, cheapest first: raw text, then a JSON tree, then records.
CommandResult save_hot_folders(CommandCall& call) {
    PageArgs args(call.name, call.body);
    auto text = args.member_text("folders");
    if (!text) return std::unexpected(text.error());
    // Only an array is worth building as a tree; anything else is named from its first character.
    if (text->front() != '[')
        return framework::fail("args", args.invalid_type("folders", found_text_of(*text), "a sequence"));
    auto list = args.value("folders");
    if (!list) return std::unexpected(list.error());
    // Argument source: repeated keys in a record have already collapsed to the last one, and an
    // over-long record array gets its explanation.
    auto folders = decode_hot_folders(*list, HotFolderSource::Argument);
    // The decoder's message is wrapped again so that the page sees it under the "folders" key.
    if (!folders) return framework::fail("args", args.invalid("folders", folders.error().message));
    // The file is written before the managed list is swapped, so a failed write leaves both as
    // they were.
    if (auto stored = store_hot_folders(call.app, std::move(*folders)); !stored) return std::unexpected(stored.error());
    return json(nullptr);
}

CommandResult get_tool_settings(CommandCall& call) {
    PageArgs args(call.name, call.body);
    auto tool = args.string("tool");
    if (!tool) return std::unexpected(tool.error());
    // The slug is checked before it names a file, so a value such as "../x" never reaches a path.
    if (!is_tool_slug(*tool)) return framework::fail("args", invalid_tool_slug_text(*tool));
    return load_tool_settings(call.app, *tool);
}

CommandResult save_tool_settings(CommandCall& call) {
    PageArgs args(call.name, call.body);
    auto tool = args.string("tool");
    if (!tool) return std::unexpected(tool.error());
    // Both arguments are read before the slug is checked, so a missing "settings" is reported
    // ahead of a bad slug.
    auto settings = args.value("settings");
    if (!settings) return std::unexpected(settings.error());
    if (!is_tool_slug(*tool)) return framework::fail("args", invalid_tool_slug_text(*tool));
    if (auto stored = store_tool_settings(call.app, *tool, *settings); !stored) return std::unexpected(stored.error());
    return json(nullptr);
}

CommandResult save_batch_output(CommandCall& call) {
    // Naming "data" as the byte-array key has the scanner decode the bytes during its one pass.
    PageArgs args(call.name, call.body, "data");
    auto path = args.string("path");
    if (!path) return std::unexpected(path.error());
    auto data = args.take_bytes("data");
    if (!data) return std::unexpected(data.error());
    if (auto saved = save_output_file(*path, *data); !saved) return std::unexpected(saved.error());
    return json(nullptr);
}

CommandResult ensure_output_dir(CommandCall& call) {
    PageArgs args(call.name, call.body);
    auto path = args.string("path");
    if (!path) return std::unexpected(path.error());
    if (auto made = ensure_output_folder(*path); !made) return std::unexpected(made.error());
    // The path comes back exactly as given, relative or absolute.
    return json(std::move(*path));
}

}  // namespace

framework::CommandTable page_commands() {
    // All six read their arguments with the argument scanner, from the text as it came.
    constexpr auto text = framework::ArgumentReading::Text;
    return {
        {"get_hot_folders", get_hot_folders, text},     {"save_hot_folders", save_hot_folders, text},
        {"get_tool_settings", get_tool_settings, text}, {"save_tool_settings", save_tool_settings, text},
        {"save_batch_output", save_batch_output, text}, {"ensure_output_dir", ensure_output_dir, text},
    };
}

}  // namespace kivo::shell
