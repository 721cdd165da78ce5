/*
 * The table a window looks up by message name; its one entry sends bridge::invoke_message to
 * answer_invoke.
 */
#include "platform/gtk/bridge/wire.hpp"
#include "platform/gtk/page_message.hpp"

namespace kivo::platform {

std::span<const PageMessageRoute> page_message_routes() {
    static constexpr PageMessageRoute table[] = {
        {bridge::invoke_message, answer_invoke},
    };
    return table;
}

}  // namespace kivo::platform
