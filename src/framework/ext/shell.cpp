/*
 * Lets a page open a mail, telephone or web address with the desktop's default handler, subject to
 * a setting read in setup and a pattern check. The public open method skips both checks.
 */
#include "framework/ext/shell.hpp"

#include <regex>

#include "framework/runtime/app.hpp"
#include "framework/commands/command_args.hpp"

namespace kivo::framework::ext {

bool ShellExtension::matches_open_pattern(std::string_view target) {
    // Mail, telephone and web addresses with at least one word character after the prefix.
    static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
    // A control character or a line break could smuggle a second argument past the handler.
    for (char c : target)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return std::regex_search(target.begin(), target.end(), pattern);
}

Result<void> ShellExtension::setup(App&, const nlohmann::json& settings) {
    // Opening stays off unless the settings object holds "open" as the boolean true; a missing
    // key, a string or any other type leaves it off.
    open_allowed_ = settings.is_object() && settings.contains("open") && settings["open"].is_boolean() &&
                    settings["open"].get<bool>();
    return {};
}

Result<void> ShellExtension::open(App& app, const std::string& target, const std::optional<std::string>& program) {
    // Asking for a named program fails rather than falling back to the default handler.
    if (program) return fail("shell", "opening with a named program is not supported");
    return app.platform().open_with_default_handler(target);
}

CommandResult ShellExtension::open_command(CommandCall& c) {
    auto path = c.args.string("path");
    if (!path) return std::unexpected(path.error());
    if (!open_allowed_) return fail("shell", "opening URLs is turned off");
    if (!matches_open_pattern(*path))
        return fail("shell", "refused to open \"" + *path +
                                 "\": only mailto:, tel:, http:// and https:// addresses may be opened");
    if (auto opened = open(c.app, *path, c.args.optional_string("with")); !opened)
        return std::unexpected(opened.error());
    return nlohmann::json(nullptr);
}

CommandTable ShellExtension::commands() {
    return {{"open", [this](CommandCall& c) { return open_command(c); }}};
}

std::unique_ptr<ShellExtension> make_shell_extension() { return std::make_unique<ShellExtension>(); }

}  // namespace kivo::framework::ext
