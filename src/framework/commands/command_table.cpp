/*
 * Finds a command by name in a group's table and carries out one call: the arguments are read as
 * the command declares, the handler runs, and its answer becomes exactly one responder call.
 */
#include "framework/commands/command_table.hpp"

namespace kivo::framework {

const Command* find_command(const CommandTable& table, std::string_view command) {
    // Linear scan in table order, so with duplicate names the first entry wins.
    for (const Command& entry : table)
        if (entry.name == command) return &entry;
    return nullptr;
}

void run_command(const Command& command, App& app, Invocation& inv, const std::vector<const Grant*>& grants) {
    CommandArgs tree;
    // A Text command leaves `tree` empty, and its handler reads inv.body instead.
    if (command.reading == ArgumentReading::Tree) {
        auto parsed = CommandArgs::parse(inv);
        if (!parsed) return inv.responder.reject(parsed.error().message);
        tree = std::move(*parsed);
    }
    CommandCall call{app, inv.name, tree, inv.body, inv.caller, grants, inv.responder};
    CommandResult result = command.run(call);
    if (!result) return inv.responder.reject(result.error().message);
    // An AnsweredLater result matches none of these branches, so nothing is sent here.
    if (const auto* value = std::get_if<nlohmann::json>(&*result))
        inv.responder.resolve(*value);
    else if (auto* text = std::get_if<JsonText>(&*result))
        inv.responder.resolve_json_text(std::move(text->text));
    else if (auto* bytes = std::get_if<BytesAnswer>(&*result))
        inv.responder.resolve_bytes(std::move(bytes->bytes));
}

}  // namespace kivo::framework
