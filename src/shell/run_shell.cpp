#include "shell/run_shell.hpp"

#include <cstdlib>

namespace kivo {

void run_shell() { std::exit(0); }

}  // namespace kivo
