#pragma once
#include "framework/runtime/app.hpp"

namespace kivo::shell {

// The start-up sequence with a given setup hook: the product passes `setup_handler`.
[[noreturn]] void run_shell_with(framework::SetupHook setup);

}  // namespace kivo::shell
