#pragma once
// An extension: a named group of page commands with hooks into the application's life.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/commands/command_table.hpp"
#include "framework/runtime/error.hpp"
#include "framework/runtime/platform.hpp"

namespace kivo::framework {

class App;

class Extension {
public:
    virtual ~Extension() = default;
    virtual std::string name() const = 0;
    // Called once while the application is built; `settings` is the extension's entry of the
    // configuration's extension settings (null when it has none).
    virtual Result<void> setup(App&, const nlohmann::json& /*settings*/) { return {}; }
    virtual void on_window_ready(App&, PlatformWindow&) {}
    virtual void on_window_event(App&, PlatformWindow&, PlatformHost::WindowEvent) {}
    // The application is about to end; windows still open are still there.
    virtual void on_exit(App&) {}
    // The extension's commands, called "<name>|<command>" by pages. Asked for once, when the
    // application is built; the handlers may keep a reference to the extension, which lives as
    // long as the application.
    virtual CommandTable commands() = 0;
};

// The rejection of a command nobody knows: "Command <name> not found".
std::string not_found_text(std::string_view full_name);

}  // namespace kivo::framework
