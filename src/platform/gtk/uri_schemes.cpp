#include "platform/gtk/uri_schemes.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "framework/app.hpp"
#include "framework/app_scheme.hpp"
#include "framework/asset_protocol.hpp"
#include "framework/caller_origin.hpp"
#include "framework/content_type.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/gtk_platform.hpp"

namespace kivo::platform {
namespace {

// Bounded ranges are read into memory; a page asking for more than this gets this much.
constexpr std::uint64_t max_buffered_range = 16u << 20;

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

void on_app_request(WebKitURISchemeRequest* request, gpointer p) {
    auto& platform = *static_cast<GtkPlatform*>(p);
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    framework::SchemeAnswer answer =
        framework::answer_app_request(*platform.context().assets, uri, framework::app_origin);
    auto headers = answer.headers;
    std::string content_type = answer.content_type;
    std::erase_if(headers, [](const auto& h) { return g_ascii_strcasecmp(h.first.c_str(), "Content-Type") == 0; });
    finish_bytes(request, answer.status, content_type, std::move(answer.body), headers);
}

// A request for a local file from a page of another origin is refused before the file is
// touched. The engine sets Origin on cross-origin fetches and Referer on subresource loads;
// page scripts can forge neither.
bool from_foreign_page(WebKitURISchemeRequest* request) {
    std::string app_prefix = std::string(framework::app_origin) + "/";
    auto origin = framework::caller_origin(header(request, "Origin"), header(request, "Referer"));
    if (origin && *origin != framework::app_origin) return true;
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const char* top = view ? webkit_web_view_get_uri(view) : nullptr;
    return !top || !std::string_view(top).starts_with(app_prefix);
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer p) {
    auto& platform = *static_cast<GtkPlatform*>(p);
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    if (from_foreign_page(request)) return finish_text(request, 403, "forbidden", false);
    auto path = framework::asset_path_from_url(uri);
    if (!path) return finish_text(request, 400, path.error().message, true);
    if (!platform.host().asset_path_allowed(*path)) return finish_text(request, 403, "forbidden path: " + *path, true);

    int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        return finish_text(request, err == ENOENT ? 404 : 403, framework::os_error_text(err), true);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return finish_text(request, 404, "not a file: " + *path, true);
    }
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    std::uint8_t head[512];
    ssize_t got = ::pread(fd, head, sizeof head, 0);
    std::string type = framework::content_type_for(*path, std::span<const std::uint8_t>(head, got > 0 ? size_t(got) : 0));

    auto range = header(request, "Range");
    framework::ByteRangePlan plan = framework::plan_byte_range(range, size);
    std::vector<std::pair<std::string, std::string>> headers = {
        {"Access-Control-Allow-Origin", std::string(framework::app_origin)},
        {"Access-Control-Expose-Headers", "Content-Range, Accept-Ranges"},
        {"Accept-Ranges", "bytes"}};
    if (!plan.content_range.empty()) headers.emplace_back("Content-Range", plan.content_range);
    if (plan.status == 416) {
        ::close(fd);
        return finish_bytes(request, 416, "text/plain", {}, headers);
    }
    if (plan.status == 206 && plan.start + plan.length < size) {
        // A bounded range: its bytes, read into memory (the stream would run on to the end).
        std::uint64_t length = std::min(plan.length, max_buffered_range);
        if (length != plan.length) {
            headers.back().second = "bytes " + std::to_string(plan.start) + "-" +
                                    std::to_string(plan.start + length - 1) + "/" + std::to_string(size);
        }
        std::vector<std::uint8_t> body(length);
        size_t done = 0;
        while (done < length) {
            ssize_t n = ::pread(fd, body.data() + done, length - done, static_cast<off_t>(plan.start + done));
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        body.resize(done);
        return finish_bytes(request, 206, type, std::move(body), headers);
    }
    if (plan.start > 0 && ::lseek(fd, static_cast<off_t>(plan.start), SEEK_SET) < 0) {
        int err = errno;
        ::close(fd);
        return finish_text(request, 500, framework::os_error_text(err), true);
    }
    // Streamed from the file: a large video never sits in memory whole.
    GObjectPtr<GInputStream> stream = adopt(g_unix_input_stream_new(fd, TRUE));
    finish(request, plan.status, type, stream.get(), static_cast<gint64>(size - plan.start), headers);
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
