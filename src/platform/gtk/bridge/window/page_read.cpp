// kivo.read: a page's fetch() of a local file or of the application's own files, arrived from
// the page bridge. Every decision is the framework's, the same the schemes send; this side only
// opens the body for the web process: the file itself, or the table entry decoded straight into
// a memory file. Table entries are decoded on a worker thread (a 25 MB entry takes about a
// tenth of a second), so the window's thread answers commands meanwhile and only sends the reply.
#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include <gio/gunixfdlist.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/mman.h>

#include "framework/runtime/app.hpp"
#include "framework/answers/app_scheme.hpp"
#include "framework/answers/asset_answer.hpp"
#include "framework/answers/asset_protocol.hpp"
#include "framework/access/caller_origin.hpp"
#include "framework/storage/unique_fd.hpp"
#include "platform/gtk/bridge/background.hpp"
#include "platform/gtk/bridge/descriptors.hpp"
#include "platform/gtk/bridge/window/page_call.hpp"
#include "platform/gtk/bridge/window/page_message.hpp"
#include "platform/gtk/bridge/wire.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/owned_handles.hpp"

namespace kivo::platform {
namespace {

// A memory file the size of one decoded body, mapped while it is being filled.
class MemoryFile {
public:
    ~MemoryFile() { unmap(); }
    std::optional<std::span<std::uint8_t>> make(std::size_t size) {
        unmap();
        auto made = bridge::new_memfd("kivo-read");
        if (!made) return std::nullopt;
        fd_ = std::move(*made);
        if (::ftruncate(fd_.get(), static_cast<off_t>(size)) != 0) return std::nullopt;
        if (size == 0) return std::span<std::uint8_t>();
        // The file's pages are made at once, by the kernel: touching fresh memory page by page
        // costs more than decoding into it. Not by populating the mapping, which holds the
        // process's memory map for the whole size, so that the window's thread (which maps and
        // unmaps memory all the time) would wait for every decode under way.
        if (::fallocate(fd_.get(), 0, 0, static_cast<off_t>(size)) != 0) return std::nullopt;
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_.get(), 0);
        if (p == MAP_FAILED) return std::nullopt;
        map_ = std::span(static_cast<std::uint8_t*>(p), size);
        return map_;
    }
    // The filled file, unmapped here and sealed: the web process reads it through the
    // descriptor, and nobody may change it under the reader.
    framework::Result<framework::UniqueFd> done() {
        unmap();
        if (auto sealed = bridge::seal_memfd(fd_.get()); !sealed) return std::unexpected(sealed.error());
        return std::move(fd_);
    }

private:
    void unmap() {
        if (!map_.empty()) ::munmap(map_.data(), map_.size());
        map_ = {};
    }
    framework::UniqueFd fd_;
    std::span<std::uint8_t> map_;
};

void send_reply(WebKitUserMessage* message, const bridge::ReadReply& r, framework::UniqueFd body = {}) {
    GObjectPtr<GUnixFDList> fds;
    if (body && r.length > 0) fds = std::move(*bridge::fd_list_holding(std::move(body)));
    webkit_user_message_send_reply(
        message, webkit_user_message_new_with_fd_list(bridge::read_message, bridge::encode(r), fds.get()));
}

// Answers the read as a fetch() that failed as a network error (or one blocked by CORS) does:
// status 0, and why.
void reply_network_error(WebKitUserMessage* message, const std::string& why) {
    send_reply(message, {.status = 0, .text = why.c_str()});
}

// An answer decided, with its body ready to hand over.
struct Prepared {
    framework::GetAnswer answer;
    framework::UniqueFd body;
    std::uint64_t offset = 0;
    std::string error;  // set when the body could not be made ready
};

// Turns the answer's body into the descriptor the web process reads.
void make_body_ready(Prepared& p, MemoryFile& decoded) {
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&p.answer.body)) {
        if (!bytes->empty()) {
            auto made = bridge::sealed_memfd(bytes->data(), bytes->size(), "kivo-read");
            if (made)
                p.body = std::move(*made);
            else
                p.error = "no memory file for the answer: " + made.error().message;
        }
    } else if (std::holds_alternative<framework::DecodedBody>(p.answer.body)) {
        auto sealed = decoded.done();
        if (sealed)
            p.body = std::move(*sealed);
        else
            p.error = "no memory file for the answer: " + sealed.error().message;
    } else {
        auto& slice = std::get<framework::FileSlice>(p.answer.body);
        p.offset = slice.offset;
        p.body = std::move(slice.fd);
    }
}

void send_prepared(WebKitUserMessage* message, const char* url, Prepared& p, std::string_view answer_origin,
                   const std::string& page_origin, gint64 started) {
    if (!p.error.empty()) return reply_network_error(message, p.error);
    const framework::GetAnswer& answer = p.answer;
    const auto seen = framework::headers_seen_by_page(answer.headers, answer_origin, page_origin);
    if (!seen)
        return reply_network_error(message,
                                   "Origin " + page_origin + " is not allowed by Access-Control-Allow-Origin.");
    const std::uint64_t length = answer.body_length();
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] : *seen) headers.push_back({name, value});
    // Unlike the schemes' answers, the bridge's say how long the body is: a page shows a read's
    // progress with it.
    headers.push_back({"Content-Length", std::to_string(length)});
    const std::string text = soup_status_get_phrase(static_cast<guint>(answer.status));
    const std::string header_text = headers.dump();
    send_reply(message,
               {.status = static_cast<std::uint32_t>(answer.status),
                .text = text.c_str(),
                .type = answer.content_type.c_str(),
                .headers = header_text.c_str(),
                .offset = p.offset,
                .length = length},
               std::move(p.body));
    g_log("kivo", G_LOG_LEVEL_DEBUG, "page bridge: answered %s, %d, %" G_GUINT64_FORMAT " bytes, in %.1f ms", url,
          answer.status, static_cast<guint64>(length), static_cast<double>(g_get_monotonic_time() - started) / 1000);
}

// A table entry on its way to the web process: decoded on a worker thread, sent from the
// window's thread.
struct TableRead {
    const framework::AssetProvider* assets;
    std::string url, page_origin;
    GObjectPtr<WebKitUserMessage> message;
    gint64 started = 0;
    Prepared prepared;
};

void read_table_entry(std::unique_ptr<TableRead> read) {
    bridge::run_in_background<TableRead>(
        std::move(read),
        [](TableRead& r) {
            // Mapped, filled, unmapped and sealed here: the window's thread sees only the descriptor.
            MemoryFile decoded;
            r.prepared.answer = framework::answer_app_get(*r.assets, r.url, framework::app_origin,
                                                          [&](std::size_t size) { return decoded.make(size); });
            make_body_ready(r.prepared, decoded);
        },
        [](std::unique_ptr<TableRead> r) {
            send_prepared(r->message.get(), r->url.c_str(), r->prepared, framework::app_origin, r->page_origin,
                          r->started);
        });
}

// The answer to a GET of `url` by the document of origin `page_origin` in the frame whose URI
// is `frame_uri` (its referrer).
void answer_get(PageMessage& m, const char* url, const char* frame_uri, const std::string& page_origin, bool has_range,
                const char* range) {
    g_log("kivo", G_LOG_LEVEL_DEBUG, "page bridge: GET %s", url);
    const gint64 started = g_get_monotonic_time();
    const std::string_view target(url);
    Prepared prepared;
    MemoryFile decoded;
    std::string answer_origin;
    if (target.starts_with(framework::asset_url_prefix)) {
        answer_origin = framework::origin_of_url(target);
        const char* top = webkit_web_view_get_uri(m.view);
        framework::AssetGet get;
        get.url = target;
        if (has_range) get.range = std::string_view(range);
        // What the engine would have sent for this frame's cross-origin fetch: its origin, its
        // document as the referrer; the window's page is the view's.
        get.caller = {page_origin, std::string(frame_uri), top ? std::optional<std::string>(top) : std::nullopt};
        prepared.answer = framework::answer_asset_get(
            get, framework::app_origin,
            [&](const std::filesystem::path& path) { return m.platform.host().asset_path_allowed(path); });
    } else if (framework::origin_of_url(target) == framework::app_origin) {
        auto read = std::make_unique<TableRead>();
        read->assets = m.platform.context().assets.get();
        read->url = url;
        read->page_origin = page_origin;
        read->message = retain(m.message);
        read->started = started;
        return read_table_entry(std::move(read));
    } else {
        return reply_network_error(m.message, "not a URL the page bridge reads: " + std::string(target));
    }
    make_body_ready(prepared, decoded);
    send_prepared(m.message, url, prepared, answer_origin, page_origin, started);
}

}  // namespace

void answer_read(PageMessage& m) {
    const auto call = bridge::decode_read_call(webkit_user_message_get_parameters(m.message),
                                               webkit_user_message_get_fd_list(m.message));
    if (!call) return reply_network_error(m.message, call.error().message);
    // No frame of a page that is not the application's reads anything through the window.
    if (!top_is_application(call->top_origin, webkit_web_view_get_uri(m.view), framework::app_origin))
        return reply_network_error(m.message,
                                   "the window's page is not the application's: nothing is read for its frames");
    // The calling document's own origin; the frame's URI is only its referrer.
    answer_get(m, call->url, call->frame_uri, call->origin, call->has_range, call->range);
}

void answer_media_read(PageMessage& m) {
    const auto media = bridge::decode_media_read(webkit_user_message_get_parameters(m.message),
                                                 webkit_user_message_get_fd_list(m.message));
    if (!media) return reply_network_error(m.message, media.error().message);
    // The source element knows no document, so the read is the window's page's: refused when
    // that page is not the application's. The web process asks only while every document in
    // the page is of the application's origin, and no frame of the window shows another's.
    const char* top = webkit_web_view_get_uri(m.view);
    const std::string top_origin = framework::origin_of_url(top ? top : "");
    if (top_origin != framework::app_origin)
        return reply_network_error(m.message,
                                   "the window's page is not the application's: nothing is read for its frames");
    answer_get(m, media->url, top, top_origin, false, "");
}

}  // namespace kivo::platform
