#include "shell/page_commands.hpp"

#include <string_view>

#include "framework/app_handle.hpp"
#include "shell/hot_folder.hpp"
#include "shell/json_reader.hpp"
#include "shell/output_files.hpp"
#include "shell/page_args.hpp"
#include "shell/tool_settings.hpp"

namespace kivo::shell {

namespace {

using framework::Invocation;

void get_hot_folders(Invocation& call) {
    // Whatever arguments came, the page gets the list: the hub asks without any.
    call.responder.resolve_json_text(hot_folders_compact(load_hot_folders(*call.app)));
}

void save_hot_folders(Invocation& call) {
    PageArgs args(call.name, call.body);
    auto text = args.member_text("folders");
    if (!text) return call.responder.reject(text.error().message);
    // Only an array is worth building as a tree; anything else is named from its first character.
    if (text->front() != '[')
        return call.responder.reject(args.invalid_type("folders", found_text_of(*text), "a sequence"));
    auto list = args.value("folders");
    if (!list) return call.responder.reject(list.error().message);
    auto folders = decode_hot_folders(*list, HotFolderSource::Argument);
    if (!folders) return call.responder.reject(args.invalid("folders", folders.error().message));
    if (auto stored = store_hot_folders(*call.app, std::move(*folders)); !stored)
        return call.responder.reject(stored.error().message);
    call.responder.resolve(nullptr);
}

void get_tool_settings(Invocation& call) {
    PageArgs args(call.name, call.body);
    auto tool = args.string("tool");
    if (!tool) return call.responder.reject(tool.error().message);
    if (!is_tool_slug(*tool)) return call.responder.reject(invalid_tool_slug_text(*tool));
    call.responder.resolve(load_tool_settings(*call.app, *tool));
}

void save_tool_settings(Invocation& call) {
    PageArgs args(call.name, call.body);
    auto tool = args.string("tool");
    if (!tool) return call.responder.reject(tool.error().message);
    auto settings = args.value("settings");
    if (!settings) return call.responder.reject(settings.error().message);
    if (!is_tool_slug(*tool)) return call.responder.reject(invalid_tool_slug_text(*tool));
    if (auto stored = store_tool_settings(*call.app, *tool, *settings); !stored)
        return call.responder.reject(stored.error().message);
    call.responder.resolve(nullptr);
}

void save_batch_output(Invocation& call) {
    PageArgs args(call.name, call.body, "data");
    auto path = args.string("path");
    if (!path) return call.responder.reject(path.error().message);
    auto data = args.take_bytes("data");
    if (!data) return call.responder.reject(data.error().message);
    if (auto saved = save_output_file(*path, *data); !saved) return call.responder.reject(saved.error().message);
    call.responder.resolve(nullptr);
}

void ensure_output_dir(Invocation& call) {
    PageArgs args(call.name, call.body);
    auto path = args.string("path");
    if (!path) return call.responder.reject(path.error().message);
    if (auto made = ensure_output_folder(*path); !made) return call.responder.reject(made.error().message);
    call.responder.resolve(*path);
}

struct Command {
    std::string_view name;
    void (*run)(Invocation&);
};

constexpr Command commands[] = {
    {"get_hot_folders", get_hot_folders},       {"save_hot_folders", save_hot_folders},
    {"get_tool_settings", get_tool_settings},   {"save_tool_settings", save_tool_settings},
    {"save_batch_output", save_batch_output},   {"ensure_output_dir", ensure_output_dir},
};

}  // namespace

bool dispatch_page_command(Invocation& invocation) {
    for (const Command& command : commands) {
        if (invocation.name == command.name) {
            command.run(invocation);
            return true;
        }
    }
    return false;
}

}  // namespace kivo::shell
