#pragma once
// The window's readers of what a web process sends with a call (kivo.invoke and kivo.read): the
// parameters and the body's descriptor, taken as untrusted input. A web process that does not
// follow the wire (a compromised one) gets a refusal here, never a crash or an allocation of
// whatever size it names. GLib only, so the readers are tested without a display.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include <gio/gunixfdlist.h>

#include "framework/runtime/error.hpp"
#include "platform/gtk/bridge/descriptors.hpp"
#include "platform/gtk/bridge/read_wire.hpp"
#include "platform/gtk/bridge/wire.hpp"

namespace kivo::platform {

// What both kinds of call carry, shaped (ssssbs): what is asked for (a command name, a URL), the
// calling frame's URI, the calling document's origin and the top document's origin as the
// engine holds them, a flag and a text; borrowed from the message's parameters.
struct PageCall {
    const char* subject;
    const char* frame_uri;
    const char* origin;
    const char* top_origin;
    bool flag;
    const char* text;
};
inline constexpr const char* page_call_format = "(ssssbs)";
static_assert(std::string_view(bridge::invoke_format) == page_call_format &&
              std::string_view(bridge::read_format) == page_call_format);

// The call's parameters; a failure when the web process sent another shape, which the handler
// refuses rather than unpacks.
inline framework::Result<PageCall> read_page_call(GVariant* params) {
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(page_call_format)))
        return framework::fail("shape", "the call has the wrong shape");
    PageCall call{};
    gboolean flag = FALSE;
    g_variant_get(params, "(&s&s&s&sb&s)", &call.subject, &call.frame_uri, &call.origin, &call.top_origin, &flag,
                  &call.text);
    call.flag = flag;
    return call;
}

// Whether the window's page is an application document, by both words for it: the top
// document's origin as its web process read it for the call, and the view's URI as the window
// has it. Either alone can be made to name the application by a web site (a top document that
// navigated to a kivo:// file the engine does not show keeps that URI; the web process's word is
// only as good as the web process).
inline bool top_is_application(const PageCall& call, const char* view_uri, std::string_view app_origin) {
    return call.top_origin == app_origin && view_uri && bridge::is_app_origin_uri(view_uri, app_origin);
}

// The most a command's body may hold. The largest a page sends is a file's bytes for
// save_batch_output, the result of a tool on one of the user's documents or images (tens of
// megabytes; as a JSON array of numbers, about four times that): 1 GiB leaves room for the
// largest such file and still bounds what the window sets aside for one call.
inline constexpr std::size_t max_command_body = std::size_t{1} << 30;

// The body of a command call: the call's text, or the whole of the one sealed memory file in the
// message's list. A body in both places, more than one descriptor, a descriptor that is not a
// sealed memory file and a body over `limit` bytes are refused, saying why.
inline framework::Result<std::string> read_command_body(const PageCall& call, GUnixFDList* fds,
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

// A read carries no descriptor: anything in its list is a web process not following the wire.
inline framework::Result<void> check_read_has_no_descriptor(GUnixFDList* fds) {
    if (fds && g_unix_fd_list_get_length(fds) > 0) return framework::fail("shape", "the read has the wrong shape");
    return {};
}

}  // namespace kivo::platform
