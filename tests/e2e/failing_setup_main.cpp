// The product's start-up with a setup hook that fails after the window exists.
#include "framework/error.hpp"
#include "shell/startup.hpp"

int main() {
    kivo::shell::run_shell_with([](kivo::framework::App&) -> kivo::framework::Result<void> {
        return kivo::framework::fail("test", "the menu could not be built");
    });
}
