#include "platform/gtk/uri_schemes.hpp"

#include <gio/gunixinputstream.h>
#include <memory>
#include <string>
#include <variant>
#include <unistd.h>
#include <vector>

#include "framework/runtime/app.hpp"
#include "framework/answers/app_scheme.hpp"
#include "framework/answers/asset_answer.hpp"
#include "framework/storage/file_io.hpp"
#include "platform/gtk/owned_handles.hpp"
#include "platform/gtk/gtk_platform.hpp"

namespace kivo::platform {
namespace {

// Answers a request exactly once with a body the response owns.
void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, GInputStream* stream,
            gint64 length, const std::vector<std::pair<std::string, std::string>>& headers) {
    GObjectPtr<WebKitURISchemeResponse> response = adopt(webkit_uri_scheme_response_new(stream, length));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
    // The type goes in the headers too: a page reads the answer's headers from there.
    if (!soup_message_headers_get_one(h, "Content-Type"))
        soup_message_headers_append(h, "Content-Type", content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), h);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_bytes(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                  std::vector<std::uint8_t> body, const std::vector<std::pair<std::string, std::string>>& headers) {
    // The buffer moves into the stream: the body is not copied on its way to the engine.
    using Body = OwnedClosure<std::vector<std::uint8_t>>;
    gpointer owned = Body::give(std::move(body));
    GBytesPtr bytes(g_bytes_new_with_free_func(Body::of(owned).data(), Body::of(owned).size(), Body::destroy, owned));
    gint64 length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
    GObjectPtr<GInputStream> stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    finish(request, status, content_type, stream.get(), length, headers);
}

std::optional<std::string> header(WebKitURISchemeRequest* request, const char* name) {
    SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request);
    const char* v = h ? soup_message_headers_get_one(h, name) : nullptr;
    if (!v) return std::nullopt;
    return std::string(v);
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
        // The status and Content-Range promise exactly these bytes: a file that shrank since
        // fails the request instead of answering fewer under the same headers.
        if (auto read = framework::pread_all(slice.fd.get(), body, slice.offset); !read) {
            GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, read.error().message.c_str()));
            webkit_uri_scheme_request_finish_error(request, error.get());
            return;
        }
        return finish_bytes(request, answer.status, answer.content_type, std::move(body), headers);
    }
    GObjectPtr<GInputStream> stream = adopt(g_unix_input_stream_new(slice.fd.release(), TRUE));
    finish(request, answer.status, answer.content_type, stream.get(), static_cast<gint64>(slice.length), headers);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer p) {
    auto& platform = *static_cast<GtkPlatform*>(p);
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    // With G_MESSAGES_DEBUG=kivo every request says which road it took: a scheme here, or the
    // page bridge (bridge/window/page_read.cpp).
    g_log("kivo", G_LOG_LEVEL_DEBUG, "application scheme: %s %s", webkit_uri_scheme_request_get_http_method(request),
          webkit_uri_scheme_request_get_uri(request));
    std::vector<std::uint8_t> decoded;
    framework::GetAnswer answer =
        framework::answer_app_get(*platform.context().assets, uri, framework::app_origin, [&](std::size_t size) {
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
    g_log("kivo", G_LOG_LEVEL_DEBUG, "asset scheme: %s %s", webkit_uri_scheme_request_get_http_method(request),
          webkit_uri_scheme_request_get_uri(request));
    get.range = range;
    get.caller = {header(request, "Origin"), header(request, "Referer"),
                  top ? std::optional<std::string>(top) : std::nullopt};
    finish_answer(request,
                  framework::answer_asset_get(get, framework::app_origin, [&](const std::filesystem::path& path) {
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
