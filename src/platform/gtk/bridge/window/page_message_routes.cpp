/*
 * Maps each web-process message name to its handler; the view's message handler calls the first
 * route whose name matches.
 */
#include "platform/gtk/bridge/wire.hpp"
#include "platform/gtk/bridge/window/page_message.hpp"

namespace kivo::platform {

std::span<const PageMessageRoute> page_message_routes() {
    // Static, so the returned span stays valid for the program's whole run.
    static constexpr PageMessageRoute table[] = {
        {bridge::invoke_message, answer_invoke},
        {bridge::read_message, answer_read},
        {bridge::media_read_message, answer_media_read},
    };
    return table;
}

}  // namespace kivo::platform
