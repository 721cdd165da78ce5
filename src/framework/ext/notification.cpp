/*
 * Shows a desktop notification for the page's notify or show call. The permission queries get
 * fixed answers: true for is_permission_granted and "granted" for the other two.
 */
#include "framework/ext/notification.hpp"

#include "framework/runtime/app.hpp"
#include "framework/commands/command_args.hpp"

namespace kivo::framework::ext {
namespace {

using nlohmann::json;

// `options` is {title, body} or the title alone.
CommandResult notify(CommandCall& c) {
    const json* opts = c.args.member("options");
    std::string title, body;
    // An object supplies title and body, with non-string fields read as empty. A bare string is
    // the title with no body, and anything else leaves the title empty.
    if (opts && opts->is_object()) {
        auto text = [&](const char* key) {
            auto it = opts->find(key);
            return it != opts->end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        title = text("title");
        body = text("body");
    } else if (opts && opts->is_string()) {
        title = opts->get<std::string>();
    }
    // An empty title is refused before the platform is asked, so {"body": "x"} fails with an args
    // error.
    if (title.empty()) return fail("args", "a notification needs a title");
    // A platform failure goes back to the page as the call's error; success answers null.
    if (auto shown = c.app.platform().notify(title, body); !shown) return std::unexpected(shown.error());
    return json(nullptr);
}

class NotificationExtension final : public Extension {
public:
    std::string name() const override { return "notification"; }

    CommandTable commands() override {
        auto granted = [](CommandCall&) { return json("granted"); };
        return {
            {"is_permission_granted", [](CommandCall&) { return json(true); }},
            {"request_permission", granted},
            {"permission_state", granted},
            {"notify", notify},
            {"show", notify},
        };
    }
};

}  // namespace

std::unique_ptr<Extension> make_notification_extension() { return std::make_unique<NotificationExtension>(); }

}  // namespace kivo::framework::ext
