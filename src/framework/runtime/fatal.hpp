#pragma once
// Fatal start-up failures all leave through here: the message goes to stderr and the
// process ends with status 101.
#include <string_view>

namespace kivo::framework {

inline constexpr int fatal_exit_status = 101;

[[noreturn]] void fatal(std::string_view message);

}  // namespace kivo::framework
