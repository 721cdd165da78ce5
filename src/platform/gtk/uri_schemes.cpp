#include "platform/gtk/uri_schemes.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gio/gunixinputstream.h>
#include <memory>
#include <string>
#include <variant>
#include <unistd.h>
#include <vector>

#include "framework/app.hpp"
#include "framework/app_scheme.hpp"
#include "framework/asset_answer.hpp"
#include "framework/caller_origin.hpp"
#include "framework/percent_encoding.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/gtk_platform.hpp"

namespace kivo::platform {
namespace {

constexpr std::string_view ipc_prefix = "kivo://localhost/__kivo_ipc__/";

struct SoupHeadersFree {
    void operator()(SoupMessageHeaders* h) const { if (h) soup_message_headers_unref(h); }
};

// Answers a request exactly once with a body the response owns.
void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, GInputStream* stream,
            gint64 length, const std::vector<std::pair<std::string, std::string>>& headers) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
    // The type goes in the headers too: a page reads the answer's headers from there.
    if (!soup_message_headers_get_one(h, "Content-Type")) soup_message_headers_append(h, "Content-Type", content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, h);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void finish_bytes(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                  std::vector<std::uint8_t> body, const std::vector<std::pair<std::string, std::string>>& headers) {
    // The buffer moves into the stream: the body is not copied on its way to the engine.
    auto* owned = new std::vector<std::uint8_t>(std::move(body));
    GBytesPtr bytes(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                                               owned));
    gint64 length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
    GObjectPtr<GInputStream> stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    finish(request, status, content_type, stream.get(), length, headers);
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text, bool allow_app_origin) {
    std::vector<std::pair<std::string, std::string>> headers;
    if (allow_app_origin) headers.emplace_back("Access-Control-Allow-Origin", std::string(framework::app_origin));
    finish_bytes(request, status, "text/plain", std::vector<std::uint8_t>(text.begin(), text.end()), headers);
}

std::optional<std::string> header(WebKitURISchemeRequest* request, const char* name) {
    SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request);
    const char* v = h ? soup_message_headers_get_one(h, name) : nullptr;
    if (!v) return std::nullopt;
    return std::string(v);
}

std::string read_body(WebKitURISchemeRequest* request) {
    GObjectPtr<GInputStream> body = adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!body) return {};
    // The engine gives no length with a request body, and a save carries tens of megabytes of
    // JSON text: the body is read straight into blocks and joined once, not copied again each
    // time a growing string moves. A small body fits in the first block.
    std::vector<std::pair<std::unique_ptr<char[]>, size_t>> blocks;
    size_t total = 0;
    size_t block_size = 64 * 1024;
    while (true) {
        if (blocks.empty() || blocks.back().second == block_size) {
            if (!blocks.empty()) block_size = std::min<size_t>(block_size * 2, 8u << 20);
            blocks.emplace_back(std::make_unique_for_overwrite<char[]>(block_size), 0);
        }
        auto& [data, used] = blocks.back();
        gssize n = g_input_stream_read(body.get(), data.get() + used, block_size - used, nullptr, nullptr);
        if (n <= 0) break;
        used += static_cast<size_t>(n);
        total += static_cast<size_t>(n);
    }
    std::string out;
    out.resize_and_overwrite(total, [&](char* p, size_t) {
        for (const auto& [data, used] : blocks) {
            std::memcpy(p, data.get(), used);
            p += used;
        }
        return total;
    });
    return out;
}

void handle_ipc(GtkPlatform& platform, WebKitURISchemeRequest* request, std::string_view uri) {
    std::string_view encoded = uri.substr(ipc_prefix.size());
    if (size_t cut = encoded.find_first_of("?#"); cut != std::string_view::npos) encoded = encoded.substr(0, cut);
    auto name = framework::percent_decode_strict(encoded);
    std::optional<std::string> origin = framework::caller_origin(header(request, "Origin"), header(request, "Referer"));
    bool local = origin && *origin == framework::app_origin;
    if (!name) {
        finish_text(request, 400, "the command name is not valid", local);
        return;
    }
    std::string content_type = header(request, "Content-Type").value_or("application/json");
    std::string data = read_body(request);
    framework::PlatformHost::IpcRequest ipc;
    ipc.name = std::move(*name);
    ipc.body = content_type.starts_with("application/octet-stream") ? framework::InvokeBody::bytes(std::move(data))
                                                                     : framework::InvokeBody::json(std::move(data));
    ipc.origin = origin;
    if (GtkPlatformWindow* w = platform.window_for_view(webkit_uri_scheme_request_get_web_view(request))) {
        ipc.window_label = w->label();
        ipc.webview_label = w->label();
    }
    GObjectPtr<WebKitURISchemeRequest> held = retain(request);
    framework::Responder responder([held = std::shared_ptr<WebKitURISchemeRequest>(
                                        held.release(), [](WebKitURISchemeRequest* r) { g_object_unref(r); }),
                                    local](bool ok, std::string json_text) {
        std::vector<std::pair<std::string, std::string>> headers;
        // A page of another origin may not even read the refusal.
        if (local) headers.emplace_back("Access-Control-Allow-Origin", std::string(framework::app_origin));
        headers.emplace_back("Cache-Control", "no-store");
        finish_bytes(held.get(), ok ? 200 : 400, "application/json",
                     std::vector<std::uint8_t>(json_text.begin(), json_text.end()), headers);
    });
    platform.host().on_ipc(std::move(ipc), std::move(responder));
}

// Sends a decided answer. A file slice that runs to the end is streamed from the file, so a
// large video never sits in memory whole; a bounded one is read into memory, since the stream
// would run on to the end.
void finish_answer(WebKitURISchemeRequest* request, framework::GetAnswer answer,
                   std::vector<std::uint8_t> decoded = {}) {
    auto headers = answer.headers;
    std::erase_if(headers, [](const auto& h) { return g_ascii_strcasecmp(h.first.c_str(), "Content-Type") == 0; });
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&answer.body)) {
        return finish_bytes(request, answer.status, answer.content_type, std::move(*bytes), headers);
    }
    if (std::holds_alternative<framework::DecodedBody>(answer.body)) {
        return finish_bytes(request, answer.status, answer.content_type, std::move(decoded), headers);
    }
    auto& slice = std::get<framework::FileSlice>(answer.body);
    if (!slice.to_end) {
        std::vector<std::uint8_t> body(slice.length);
        size_t done = 0;
        while (done < slice.length) {
            ssize_t n = ::pread(slice.fd.get(), body.data() + done, slice.length - done,
                                static_cast<off_t>(slice.offset + done));
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        body.resize(done);
        return finish_bytes(request, answer.status, answer.content_type, std::move(body), headers);
    }
    GObjectPtr<GInputStream> stream = adopt(g_unix_input_stream_new(slice.fd.release(), TRUE));
    finish(request, answer.status, answer.content_type, stream.get(), static_cast<gint64>(slice.length), headers);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer p) {
    auto& platform = *static_cast<GtkPlatform*>(p);
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (uri.starts_with(ipc_prefix)) {
        if (method && std::string_view(method) == "POST") return handle_ipc(platform, request, uri);
        return finish_text(request, 405, "the command channel takes POST requests", false);
    }
    std::vector<std::uint8_t> decoded;
    framework::GetAnswer answer = framework::answer_app_get(
        *platform.context().assets, uri, framework::app_origin, [&](std::size_t size) {
            decoded.assign(size, 0);
            return std::optional<std::span<std::uint8_t>>(decoded);
        });
    finish_answer(request, std::move(answer), std::move(decoded));
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer p) {
    auto& platform = *static_cast<GtkPlatform*>(p);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const char* top = view ? webkit_web_view_get_uri(view) : nullptr;
    std::optional<std::string> range = header(request, "Range");
    framework::AssetGet get;
    get.url = webkit_uri_scheme_request_get_uri(request);
    get.range = range;
    get.caller = {header(request, "Origin"), header(request, "Referer"),
                  top ? std::optional<std::string>(top) : std::nullopt};
    finish_answer(request, framework::answer_asset_get(get, framework::app_origin, [&](const std::filesystem::path& path) {
                      return platform.host().asset_path_allowed(path);
                  }));
}

}  // namespace

void register_uri_schemes(GtkPlatform& platform, WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, "kivo", on_app_request, &platform, nullptr);
    webkit_web_context_register_uri_scheme(context, "asset", on_asset_request, &platform, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    for (const char* scheme : {"kivo", "asset"}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
}

}  // namespace kivo::platform
