#pragma once
// What the page bridge's two ends say to each other: every user message between a web process
// and the window's process, each as a struct with its encoder and its decoder. Both ends build
// from this one header, so a message has one shape wherever it is written or read; a decoder
// takes what it is given as untrusted input and refuses any other shape, saying so. GLib only:
// the messages are tested without a display. The sealed memory files that carry large payloads
// beside the messages are descriptors.hpp's.
//
// Initialisation data (window's process -> every web process): a{sv} with
//   "app-origin"  s   the application origin, "kivo://localhost"
//
// kivo.hello    web process -> window, no reply, no parameters. Sent for every page the web
//               process creates: a window whose first page commits without it has no bridge.
//
// kivo.invoke   web process -> window, one reply. Parameters (ssssbs), InvokeCall:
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
//               does not travel_inline. The window reads no body over its stated limit and
//               none that is not such a memfd.
//               Reply, also named kivo.invoke, (bbs), InvokeReply:
//                 ok         the command succeeded (else the answer is its error value)
//                 bytes      the answer is raw bytes (the page gets an ArrayBuffer), not JSON
//                 text       the answer's JSON text; empty when it travels in the fd list
//               with the same rule for fd 0 as the call.
//
// kivo.read     web process -> window, one reply: a fetch() of an asset or application URL,
//               answered with a descriptor the web process reads straight into the page's array.
//               Parameters (ssssbs), ReadCall:
//                 url        the absolute URL, without its fragment
//                 frame_uri  the calling frame's URI, taken from the engine at call time (the
//                            request's referrer)
//                 origin     the calling document's own origin, as for kivo.invoke
//                 top_origin the top document's own origin, as for kivo.invoke
//                 has_range  the request has a Range header
//                 range      its value
//               The call carries no descriptor.
//               Reply, also named kivo.read, (ussstt), ReadReply:
//                 status     the answer's status; 0 when the request fails as a fetch() blocked
//                            by CORS does (text then says why)
//                 text       the status text
//                 type       the answer's Content-Type
//                 headers    a JSON array of [name, value] pairs: the headers the page may read
//                 offset     where the body starts in fd 0
//                 length     the body's length in bytes
//               fd 0 of the reply's list holds the body when length > 0: an open file to read
//               from `offset`, or a sealed memory file the window filled.
//
// kivo.media-read  web process -> window, one reply. A media element's source element runs
//               inside the engine's media pipeline, which knows the URL and nothing of the
//               document that set it; it asks the window once, when it starts, and reads the
//               descriptor it gets for every seek. Parameters (s), MediaRead:
//                 url        the asset or application URL the element was given
//               The call carries no descriptor. The reply is a kivo.read reply, for a GET
//               without a range, answered as for the window's own page: refused when that page
//               is not the application's. The web process sends it only while every document of
//               the page is of the application's origin (page/media_source.cpp).
//
// A decoded message's strings are borrowed from its parameters and live as long as they do.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <string_view>

#include <gio/gunixfdlist.h>
#include <glib.h>

#include "framework/runtime/error.hpp"
#include "framework/storage/unique_fd.hpp"
#include "platform/gtk/bridge/descriptors.hpp"

namespace kivo::platform::bridge {

inline constexpr const char* hello_message = "kivo.hello";
inline constexpr const char* invoke_message = "kivo.invoke";
inline constexpr const char* read_message = "kivo.read";
inline constexpr const char* media_read_message = "kivo.media-read";

// Bodies and answers up to this size travel as text in the message itself; beyond it, copying
// them through the message's serialisation costs more than a memory file.
inline constexpr std::size_t inline_limit = 64 * 1024;

// Whether a text can ride in a message's parameters: short enough, and a string a message can
// hold (valid UTF-8, no NUL). Anything else travels in a memory file.
inline bool travels_inline(std::string_view text) {
    return text.size() <= inline_limit && g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) &&
           text.find('\0') == std::string_view::npos;
}

// The name under which a frame's script context finds its native object at document start;
// the core script takes it into its closure and deletes it before any page script runs.
inline constexpr const char* native_global = "__kivo_bridge__";

// The schemes whose media the bridge's source element plays.
inline constexpr const char* media_schemes[] = {"asset", "kivo", nullptr};

// Whether a URI is of the application origin: the origin followed by "/" or nothing
// ("kivo://localhost.evil/" is another origin). A frame's URI is the last URL it navigated to,
// which a document of another origin can inherit: it tells where the core script runs, never
// whose document is calling.
inline bool is_app_origin_uri(std::string_view uri, std::string_view app_origin) {
    if (app_origin.empty() || !uri.starts_with(app_origin)) return false;
    return uri.size() == app_origin.size() || uri[app_origin.size()] == '/';
}

// A text as a JSON string: the form in which an error of the channel itself reaches the page.
// The web process's own: the framework's (Responder::json_text) goes through its JSON library,
// whose serialiser would make the extension a third larger for this one use; the window uses
// the framework's.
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

namespace wire_detail {
inline bool has_shape(GVariant* params, const char* format) {
    return params && g_variant_is_of_type(params, G_VARIANT_TYPE(format));
}
}  // namespace wire_detail

// ---- initialisation data

inline constexpr const char* init_app_origin = "app-origin";

inline GVariant* encode_init_data(const char* app_origin) {
    GVariantBuilder data;
    g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&data, "{sv}", init_app_origin, g_variant_new_string(app_origin));
    return g_variant_builder_end(&data);
}

// The application origin; null when the data holds none.
inline const char* decode_init_data(GVariant* data) {
    const char* origin = nullptr;
    if (wire_detail::has_shape(data, "a{sv}")) g_variant_lookup(data, init_app_origin, "&s", &origin);
    return origin;
}

// ---- kivo.invoke

struct InvokeCall {
    const char* name = "";
    const char* frame_uri = "";
    const char* origin = "";
    const char* top_origin = "";
    bool bytes = false;
    const char* text = "";
};

inline GVariant* encode(const InvokeCall& c) {
    return g_variant_new("(ssssbs)", c.name, c.frame_uri, c.origin, c.top_origin, c.bytes, c.text);
}

inline framework::Result<InvokeCall> decode_invoke_call(GVariant* params) {
    if (!wire_detail::has_shape(params, "(ssssbs)")) return framework::fail("shape", "the call has the wrong shape");
    InvokeCall c;
    gboolean bytes = FALSE;
    g_variant_get(params, "(&s&s&s&sb&s)", &c.name, &c.frame_uri, &c.origin, &c.top_origin, &bytes, &c.text);
    c.bytes = bytes;
    return c;
}

struct InvokeReply {
    bool ok = false;
    bool bytes = false;
    const char* text = "";
};

inline GVariant* encode(const InvokeReply& r) { return g_variant_new("(bbs)", r.ok, r.bytes, r.text); }

inline framework::Result<InvokeReply> decode_invoke_reply(GVariant* params) {
    if (!wire_detail::has_shape(params, "(bbs)"))
        return framework::fail("shape", "the window's answer has the wrong shape");
    InvokeReply r;
    gboolean ok = FALSE, bytes = FALSE;
    g_variant_get(params, "(bb&s)", &ok, &bytes, &r.text);
    r.ok = ok;
    r.bytes = bytes;
    return r;
}

// ---- kivo.read

// A read carries no descriptor: anything in its list is a web process not following the wire.
inline framework::Result<void> check_read_has_no_descriptor(GUnixFDList* fds) {
    if (fds && g_unix_fd_list_get_length(fds) > 0) return framework::fail("shape", "the read has the wrong shape");
    return {};
}

struct ReadCall {
    const char* url = "";
    const char* frame_uri = "";
    const char* origin = "";
    const char* top_origin = "";
    bool has_range = false;
    const char* range = "";
};

inline GVariant* encode(const ReadCall& c) {
    return g_variant_new("(ssssbs)", c.url, c.frame_uri, c.origin, c.top_origin, c.has_range, c.range);
}

inline framework::Result<ReadCall> decode_read_call(GVariant* params, GUnixFDList* fds) {
    if (!wire_detail::has_shape(params, "(ssssbs)")) return framework::fail("shape", "the read has the wrong shape");
    if (auto none = check_read_has_no_descriptor(fds); !none) return std::unexpected(none.error());
    ReadCall c;
    gboolean has_range = FALSE;
    g_variant_get(params, "(&s&s&s&sb&s)", &c.url, &c.frame_uri, &c.origin, &c.top_origin, &has_range, &c.range);
    c.has_range = has_range;
    return c;
}

struct ReadReply {
    std::uint32_t status = 0;
    const char* text = "";
    const char* type = "";
    const char* headers = "[]";
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

inline GVariant* encode(const ReadReply& r) {
    return g_variant_new("(ussstt)", static_cast<guint32>(r.status), r.text, r.type, r.headers,
                         static_cast<guint64>(r.offset), static_cast<guint64>(r.length));
}

inline framework::Result<ReadReply> decode_read_reply(GVariant* params) {
    if (!wire_detail::has_shape(params, "(ussstt)"))
        return framework::fail("shape", "the window's answer has the wrong shape");
    ReadReply r;
    guint32 status = 0;
    guint64 offset = 0, length = 0;
    g_variant_get(params, "(u&s&s&stt)", &status, &r.text, &r.type, &r.headers, &offset, &length);
    r.status = status;
    r.offset = offset;
    r.length = length;
    return r;
}

// The body of a reply, from the reply's list: none when the reply says it has no bytes; a
// failure when it says it has some and the list does not hold exactly their one descriptor.
inline framework::Result<framework::UniqueFd> read_reply_body(const ReadReply& reply, GUnixFDList* fds) {
    if (reply.length == 0) return framework::UniqueFd();
    auto body = only_descriptor(fds);
    if (!body) return body;
    if (!*body) return framework::fail("descriptor", "the answer came without its body");
    return body;
}

// ---- kivo.media-read

struct MediaRead {
    const char* url = "";
};

inline GVariant* encode(const MediaRead& m) { return g_variant_new("(s)", m.url); }

inline framework::Result<MediaRead> decode_media_read(GVariant* params, GUnixFDList* fds) {
    if (!wire_detail::has_shape(params, "(s)")) return framework::fail("shape", "the media read has the wrong shape");
    if (auto none = check_read_has_no_descriptor(fds); !none) return std::unexpected(none.error());
    MediaRead m;
    g_variant_get(params, "(&s)", &m.url);
    return m;
}

}  // namespace kivo::platform::bridge
