/*
 * Names each native function an application frame's native object gets, paired with the function
 * that builds it.
 */
#include "platform/gtk/bridge/native_function.hpp"

namespace kivo::platform::bridge {

std::span<const NativeFunction> native_functions() {
    // Static storage keeps the returned span valid after the call returns.
    static constexpr NativeFunction table[] = {
        {"invoke", make_invoke_function},
        {"read", make_read_function},
    };
    return table;
}

}  // namespace kivo::platform::bridge
