#pragma once
// The window's readers of what a web process sends with a call, beyond its shape (wire.hpp): the
// body's descriptor and the word of who is calling, taken as untrusted input. A web process that
// does not follow the wire (a compromised one) gets a refusal here, never a crash or an
// allocation of whatever size it names. GLib only, so the readers are tested without a display.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include <gio/gunixfdlist.h>

#include "framework/runtime/error.hpp"
#include "platform/gtk/bridge/descriptors.hpp"
#include "platform/gtk/bridge/wire.hpp"

namespace kivo::platform {

// Whether the window's page is an application document, by both words for it: the top
// document's origin as its web process read it for the call, and the view's URI as the window
// has it. Either alone can be made to name the application by a web site (a top document that
// navigated to a kivo:// file the engine does not show keeps that URI; the web process's word is
// only as good as the web process).
inline bool top_is_application(std::string_view top_origin, const char* view_uri, std::string_view app_origin) {
    return top_origin == app_origin && view_uri && bridge::is_app_origin_uri(view_uri, app_origin);
}

// The most a command's body may hold. The largest a page sends is a file's bytes for
// save_batch_output, the result of a tool on one of the user's documents or images (tens of
// megabytes; as a JSON array of numbers, about four times that): 1 GiB leaves room for the
// largest such file and still bounds what the window sets aside for one call.
inline constexpr std::size_t max_command_body = std::size_t{1} << 30;

// The body of a command call: the call's text, or the whole of the one sealed memory file in the
// message's list. A body in both places, more than one descriptor, a descriptor that is not a
// sealed memory file and a body over `limit` bytes are refused, saying why.
inline framework::Result<std::string> read_command_body(const bridge::InvokeCall& call, GUnixFDList* fds,
                                                        std::size_t limit = max_command_body) {
    auto fd = bridge::only_descriptor(fds);
    if (!fd) return std::unexpected(fd.error());
    if (!*fd) {
        const std::size_t size = std::strlen(call.text);
        if (size > limit)
            return framework::fail("too-large", "the body has " + std::to_string(size) +
                                                    " bytes, more than the limit of " + std::to_string(limit));
        return std::string(call.text, size);
    }
    if (*call.text) return framework::fail("shape", "the body comes both in the call and in a file");
    return bridge::read_sealed_memfd(fd->get(), limit);
}

}  // namespace kivo::platform
