/*
 * Turns the page's open, save, message, ask and confirm calls into the platform's file chooser and
 * message box. Each handler reads its arguments into an options struct and hands that struct and a
 * callback to the platform for the caller's window. It then returns answered_later at once, and
 * the callback settles the page's call when the user closes the dialog. The responder is moved
 * into a shared pointer so the callback can keep it after the handler has returned.
 */
#include "framework/ext/dialog.hpp"

#include "framework/runtime/app.hpp"
#include "framework/commands/command_args.hpp"

namespace kivo::framework::ext {
namespace {

using nlohmann::json;

// Missing or null options give the defaults, and any other non-object fails with an args error.
// Keys of the wrong type are read as empty or false rather than failing.
Result<FileDialogOptions> file_options(const CommandArgs& args, bool save) {
    FileDialogOptions o;
    o.save = save;
    const json* opts = args.member("options");
    if (!opts || opts->is_null()) return o;
    if (!opts->is_object()) return fail("args", "dialog options must be an object");
    auto str = [&](const char* key) -> std::string {
        auto it = opts->find(key);
        return it != opts->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto flag = [&](const char* key) {
        auto it = opts->find(key);
        return it != opts->end() && it->is_boolean() && it->get<bool>();
    };
    o.title = str("title");
    o.default_path = str("defaultPath");
    // A save chooser never picks folders or several files: {"directory": true, "multiple": true}
    // with save yields both false.
    o.directory = !save && flag("directory");
    o.multiple = !save && flag("multiple");
    if (auto it = opts->find("filters"); it != opts->end() && it->is_array()) {
        for (const json& f : *it) {
            // One non-object filter fails the whole call. Inside a filter, a missing name or a
            // non-string extension is just skipped, so {"extensions": ["png", 3]} keeps only
            // "png".
            if (!f.is_object()) return fail("args", "each dialog filter must be an object");
            FileFilter filter;
            if (auto n = f.find("name"); n != f.end() && n->is_string()) filter.name = n->get<std::string>();
            if (auto e = f.find("extensions"); e != f.end() && e->is_array())
                for (const json& x : *e)
                    if (x.is_string()) filter.extensions.push_back(x.get<std::string>());
            o.filters.push_back(std::move(filter));
        }
    }
    return o;
}

MessageDialogOptions message_options(const CommandArgs& args, MessageDialogOptions::Buttons buttons) {
    MessageDialogOptions o;
    o.buttons = buttons;
    o.message = args.optional_string("message").value_or("");
    o.title = args.optional_string("title").value_or("");
    // Every text defaults to empty except kind, which defaults to info.
    o.kind = args.optional_string("kind").value_or("info");
    o.ok_label = args.optional_string("okLabel").value_or("");
    o.cancel_label = args.optional_string("cancelLabel").value_or("");
    return o;
}

// The chooser for `open` and `save`. The responder travels with the dialog: the page's promise
// settles when the user is done.
CommandResult file_dialog(CommandCall& c, bool save) {
    auto opts = file_options(c.args, save);
    if (!opts) return std::unexpected(opts.error());
    bool multiple = opts->multiple;
    auto responder = std::make_shared<Responder>(std::move(c.responder));
    c.app.platform().file_dialog(c.app.window(c.caller.window_label), *opts,
                                 [responder, multiple](std::optional<std::vector<std::string>> picked) {
                                     // A cancelled or empty pick answers null. With multiple set,
                                     // the page gets every path as an array; otherwise it gets
                                     // only the first path as a string.
                                     if (!picked || picked->empty()) return responder->resolve(nullptr);  // cancelled
                                     if (multiple) return responder->resolve(json(*picked));
                                     responder->resolve(json(picked->front()));
                                 });
    return answered_later;
}

// `message` settles with null once the box is closed; `ask` and `confirm` with the user's answer.
CommandResult message_dialog(CommandCall& c, MessageDialogOptions::Buttons buttons) {
    // Only the plain box with its single Ok button answers null; the two-button boxes answer the
    // user's choice as a boolean.
    bool answers_bool = buttons != MessageDialogOptions::Buttons::Ok;
    auto responder = std::make_shared<Responder>(std::move(c.responder));
    c.app.platform().message_dialog(c.app.window(c.caller.window_label), message_options(c.args, buttons),
                                    [responder, answers_bool](bool yes) {
                                        if (answers_bool)
                                            responder->resolve(json(yes));
                                        else
                                            responder->resolve(nullptr);
                                    });
    return answered_later;
}

// Maps each command name to one of the two handlers: open and save differ only in the save flag,
// and the three message commands only in their buttons.
class DialogExtension final : public Extension {
public:
    std::string name() const override { return "dialog"; }

    CommandTable commands() override {
        using B = MessageDialogOptions::Buttons;
        return {
            {"open", [](CommandCall& c) { return file_dialog(c, false); }},
            {"save", [](CommandCall& c) { return file_dialog(c, true); }},
            {"message", [](CommandCall& c) { return message_dialog(c, B::Ok); }},
            {"ask", [](CommandCall& c) { return message_dialog(c, B::YesNo); }},
            {"confirm", [](CommandCall& c) { return message_dialog(c, B::OkCancel); }},
        };
    }
};

}  // namespace

std::unique_ptr<Extension> make_dialog_extension() { return std::make_unique<DialogExtension>(); }

}  // namespace kivo::framework::ext
