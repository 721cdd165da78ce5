#pragma once
#include <memory>
#include <string_view>

#include "framework/runtime/extension.hpp"

namespace kivo::framework::ext {

// Opens URLs with the desktop's default handler. With the setting "open" true, a page may
// open only targets that match the mail, telephone or web address pattern.
class ShellExtension final : public Extension {
public:
    std::string name() const override { return "shell"; }
    Result<void> setup(App& app, const nlohmann::json& settings) override;
    CommandTable commands() override;

    // The open operation itself, for the application's own callers: no pattern check.
    Result<void> open(App& app, const std::string& target, const std::optional<std::string>& program);

    static bool matches_open_pattern(std::string_view target);

private:
    CommandResult open_command(CommandCall& call);

    bool open_allowed_ = false;
};

std::unique_ptr<ShellExtension> make_shell_extension();

}  // namespace kivo::framework::ext
