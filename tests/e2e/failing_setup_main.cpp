// The product's start-up with a setup hook that fails. The hook runs once the window exists;
// were it called earlier, it says so instead, and the test sees another message.
#include "framework/runtime/app.hpp"
#include "framework/runtime/error.hpp"
#include "shell/startup.hpp"

int main() {
    kivo::shell::run_shell_with([](kivo::framework::App& app) -> kivo::framework::Result<void> {
        if (app.window("main") == nullptr)
            return kivo::framework::fail("test", "the setup hook ran before the window was created");
        return kivo::framework::fail("test", "the menu could not be built");
    });
}
