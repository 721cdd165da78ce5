/*
 * Builds the text pages see for an errno: its strerror message plus the number.
 */
#include "framework/runtime/error.hpp"

#include <cstring>

namespace kivo::framework {

std::string os_error_text(int err) {
    return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

}  // namespace kivo::framework
