#pragma once
// What the page bridge's two ends say to each other: the names and shapes of the user messages
// between a web process and the window's process. Both ends build from this one header; the
// sealed memory files that carry large payloads beside the messages are descriptors.hpp's.
//
// Initialisation data (window's process -> every web process): a{sv} with
//   "app-origin"  s   the application origin, "kivo://localhost"
//
// kivo.hello    web process -> window, no reply, no parameters. Sent for every page the web
//               process creates: a window whose first page commits without it has no bridge.
// kivo.invoke   web process -> window, one reply. Parameters (ssssbs):
//                 name       the command name as the page gave it
//                 frame_uri  the calling frame's URI, taken from the engine at call time
//                 origin     the calling document's own security origin, read in the
//                            extension's own script world for the document the calling function
//                            belongs to, while it is the frame's present one ("null" for an
//                            opaque origin, and for a function kept from an earlier document)
//                 top_origin the same for the top document of the page
//                 bytes      the body is raw bytes (an ArrayBuffer or typed array), not JSON
//                 text       the JSON text of the body; empty when the body travels in a file
//               The body travels in the message's fd list instead (fd 0, a memfd holding exactly
//               the body, sealed against writing, growing and shrinking) when it is raw bytes or
//               longer than inline_limit. The window reads no body over its stated limit and
//               none that is not such a memfd.
//               Reply, also named kivo.invoke, (bbs):
//                 ok         the command succeeded (else the answer is its error value)
//                 bytes      the answer is raw bytes (the page gets an ArrayBuffer), not JSON
//                 text       the answer's JSON text; empty when it travels in the fd list
//               with the same rule for fd 0 as the call.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace kivo::platform::bridge {

inline constexpr const char* hello_message = "kivo.hello";
inline constexpr const char* invoke_message = "kivo.invoke";
inline constexpr const char* invoke_format = "(ssssbs)";
inline constexpr const char* invoke_reply_format = "(bbs)";
inline constexpr const char* init_app_origin = "app-origin";

// Bodies and answers up to this size travel as text in the message itself; beyond it, copying
// them through the message's serialisation costs more than a memory file.
inline constexpr std::size_t inline_limit = 64 * 1024;

// The name under which a frame's script context finds its native object at document start;
// the core script takes it into its closure and deletes it before any page script runs.
inline constexpr const char* native_global = "__kivo_bridge__";

// Whether a URI is of the application origin: the origin followed by "/" or nothing
// ("kivo://localhost.evil/" is another origin). A frame's URI is the last URL it navigated to,
// which a document of another origin can inherit: it tells where the core script runs, never
// whose document is calling.
inline bool is_app_origin_uri(std::string_view uri, std::string_view app_origin) {
    if (app_origin.empty() || !uri.starts_with(app_origin)) return false;
    return uri.size() == app_origin.size() || uri[app_origin.size()] == '/';
}

// A text as a JSON string: the form in which an error of the channel itself reaches the page.
inline std::string json_quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace kivo::platform::bridge
