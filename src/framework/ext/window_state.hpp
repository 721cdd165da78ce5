#pragma once
#include <memory>
#include <optional>
#include <string>

#include "framework/runtime/extension.hpp"
#include "framework/storage/window_state.hpp"

namespace kivo::framework::ext {

// Remembers each window's size, position, maximized, visible, decorated and fullscreen state
// across runs, in one file in the application data directory written at exit.
class WindowStateExtension final : public Extension {
public:
    WindowStateExtension(StateFlags flags, std::string file_name);

    std::string name() const override { return "window-state"; }
    Result<void> setup(App& app, const nlohmann::json& settings) override;
    void on_window_ready(App& app, PlatformWindow& window) override;
    void on_window_event(App& app, PlatformWindow& window, PlatformHost::WindowEvent event) override;
    void on_exit(App& app) override;
    CommandTable commands() override;

private:
    void refresh(PlatformWindow& window);
    void restore(PlatformWindow& window, StateFlags flags);
    Result<void> save(App& app);
    CommandResult restore_command(CommandCall& call);

    StateFlags flags_;
    std::string file_name_;
    std::optional<std::filesystem::path> dir_;
    WindowStateTracker tracker_;
};

std::unique_ptr<WindowStateExtension> make_window_state_extension(StateFlags flags = StateFlags::All,
                                                                  std::string file_name = ".window-state.json");

}  // namespace kivo::framework::ext
