#pragma once

namespace kivo {

// The whole life of the process: registers the extensions and the managed state, builds the
// application context on its own thread, then runs the window until the application exits.
[[noreturn]] void run_shell();

}  // namespace kivo
