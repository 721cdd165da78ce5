#include "framework/ext/notification.hpp"

#include "framework/app.hpp"
#include "framework/command_args.hpp"

namespace kivo::framework::ext {
namespace {

using nlohmann::json;

class NotificationExtension final : public Extension {
public:
    std::string name() const override { return "notification"; }

    void handle(App& app, std::string_view command, Invocation& inv, const std::vector<const Grant*>&) override {
        if (command == "is_permission_granted") return inv.responder.resolve(true);
        if (command == "request_permission" || command == "permission_state") return inv.responder.resolve("granted");
        if (command == "notify" || command == "show") {
            auto args = CommandArgs::parse(inv);
            if (!args) return inv.responder.reject(args.error().message);
            const json* opts = args->member("options");
            std::string title, body;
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
            if (title.empty()) return inv.responder.reject("a notification needs a title");
            auto r = app.platform().notify(title, body);
            if (!r) return inv.responder.reject(r.error().message);
            return inv.responder.resolve(nullptr);
        }
        inv.responder.reject(not_found_text(inv.name));
    }
};

}  // namespace

std::unique_ptr<Extension> make_notification_extension() { return std::make_unique<NotificationExtension>(); }

}  // namespace kivo::framework::ext
