#include "framework/runtime/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kivo::framework {

void fatal(std::string_view message) {
    std::string line(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    // _Exit: nothing of the half-built application may run its destructors or atexit hooks.
    std::_Exit(fatal_exit_status);
}

}  // namespace kivo::framework
