#pragma once
// The commands of one group ("dialog", "fs", "window" ..., or the application's own page
// commands) as a table of names and handlers. The router finds the command, reads its
// arguments and answers what the handler returns, so a handler holds only what its command
// does: an unknown name, arguments that are not a JSON object and a handler's error are all
// answered in one place.
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/access/capability.hpp"
#include "framework/commands/command_args.hpp"
#include "framework/runtime/error.hpp"
#include "framework/commands/invoke.hpp"

namespace kivo::framework {

class App;

// A handler that has taken the call's responder and answers through it when it is done (the
// user closes a dialog). The router then answers nothing itself.
struct AnsweredLater {};
inline constexpr AnsweredLater answered_later{};

// A file's contents, answered as bytes: never a JSON array with a node per byte on the way.
struct BytesAnswer {
    std::string bytes;
};

// A result already serialised: members in an order of the command's own, which a tree would sort.
struct JsonText {
    std::string text;
};

// What a handler gives back: the command's JSON result, as a tree or as text, raw bytes, or word
// that it answers later.
using CommandAnswer = std::variant<nlohmann::json, JsonText, BytesAnswer, AnsweredLater>;
// An error's message is the text the page's promise rejects with.
using CommandResult = Result<CommandAnswer>;

// One call that passed the access check, as its handler sees it.
struct CommandCall {
    App& app;
    const std::string& name;  // the full name as the page gave it, e.g. "dialog|open"
    const CommandArgs& args;  // empty for a command that reads its arguments from `body`
    const InvokeBody& body;   // the arguments as they crossed the channel
    const CallerInfo& caller;
    const std::vector<const Grant*>& grants;  // the grants that let the call through
    // Only for a handler that answers later: it moves the responder out and returns
    // `answered_later`.
    Responder& responder;
};

using CommandHandler = std::function<CommandResult(CommandCall&)>;

// How the router hands a command its arguments.
enum class ArgumentReading {
    // Read into a JSON tree (CommandCall::args) before the handler runs; a body that is not a
    // JSON object is answered by the router.
    Tree,
    // Handed over as they came (CommandCall::body), for a reader of the command's own: a file's
    // bytes sent as ten million numbers must be decoded straight from the text, never built into
    // a tree of ten million nodes first.
    Text,
};

struct Command {
    std::string_view name;
    CommandHandler run;
    ArgumentReading reading = ArgumentReading::Tree;
};

using CommandTable = std::vector<Command>;

// The entry named `command` (exactly, case-sensitively), or null.
const Command* find_command(const CommandTable& table, std::string_view command);

// Reads the call's arguments as the command declares, runs the handler and answers the call
// once with what it returned. Shared by every group, so every command answers its errors alike.
void run_command(const Command& command, App& app, Invocation& inv, const std::vector<const Grant*>& grants);

}  // namespace kivo::framework
