// The source element for media elements playing asset and application URLs.
//
// It opens nothing itself: it sees only a URL, not the document that set it, so every read is
// the window's to decide. When the pipeline starts it, it sends the URL to the window through
// the page (kivo.media-read) and the window answers as for a fetch() of the window's own page,
// with the asset scope and the top-page check, handing over a descriptor: the opened file with
// the body's offset and length, or a sealed memory file of the decoded table entry. Every read
// after that, seeks included, is a pread() on it.
//
// The engine's media pipeline starts its source on the web process's main thread, and the
// window's reply arrives on that same thread's main loop, so the start cannot wait for it: the
// element starts asynchronously and completes the start when the reply comes. Until then it
// offers push scheduling only, since GstBaseSrc would otherwise start and wait, on the main
// thread, to find out whether it can be pulled from.
#include "platform/gtk/bridge/page/media_source.hpp"

#include "platform/gtk/bridge/descriptors.hpp"
#include "platform/gtk/bridge/page/document_origin.hpp"

#include <algorithm>
#include <memory>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gunixfdlist.h>
#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>
#include <unistd.h>

#include "framework/storage/unique_fd.hpp"
#include "platform/gtk/bridge/wire.hpp"
#include "platform/gtk/owned_handles.hpp"

namespace kivo::platform::bridge {
namespace {

// The web process's pages, by id (main thread only). A media element's page is the process's
// one page; with none, or with several, nobody can say whose the load is and it is refused.
struct Pages {
    WebKitWebExtension* extension = nullptr;
    std::vector<guint64> ids;
};

Pages& pages() {
    static Pages* p = new Pages;  // lives as long as the web process
    return *p;
}

WebKitWebPage* the_only_page() {
    Pages& p = pages();
    std::erase_if(p.ids, [&](guint64 id) { return !webkit_web_extension_get_page(p.extension, id); });
    return p.ids.size() == 1 ? webkit_web_extension_get_page(p.extension, p.ids.front()) : nullptr;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    pages().ids.push_back(webkit_web_page_get_id(page));
}

// Every frame's current document, by whether its origin is the application's. The source
// element cannot tell which document started it, and the engine lets an opaque-origin frame of
// the application's page (a sandboxed one) start one of these loads; so while any
// document of another origin is in the page, the page's media reads are refused. The origin
// is the document's own, read in a script world of the bridge's where no page script reaches.
struct FrameDocument {
    guint64 page_id = 0;
    GWeakRef frame;
    bool other_origin = false;
};

struct Documents {
    std::string app_origin;
    std::vector<std::unique_ptr<FrameDocument>> frames;
};

Documents& documents() {
    static Documents* d = new Documents;
    return *d;
}

void forget_gone_frames() {
    std::erase_if(documents().frames, [](const std::unique_ptr<FrameDocument>& d) {
        GObjectPtr<WebKitFrame> frame = adopt(static_cast<WebKitFrame*>(g_weak_ref_get(&d->frame)));
        if (frame) return false;
        g_weak_ref_clear(&d->frame);
        return true;
    });
}

void on_document_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    Documents& d = documents();
    forget_gone_frames();
    const bool other = document_origin(frame) != d.app_origin;
    for (auto& entry : d.frames) {
        GObjectPtr<WebKitFrame> held = adopt(static_cast<WebKitFrame*>(g_weak_ref_get(&entry->frame)));
        if (held.get() == frame) {
            entry->other_origin = other;
            return;
        }
    }
    auto entry = std::make_unique<FrameDocument>();
    entry->page_id = webkit_web_page_get_id(page);
    g_weak_ref_init(&entry->frame, frame);
    entry->other_origin = other;
    d.frames.push_back(std::move(entry));
}

bool page_holds_other_origins(WebKitWebPage* page) {
    forget_gone_frames();
    const guint64 id = webkit_web_page_get_id(page);
    return std::any_of(documents().frames.begin(), documents().frames.end(),
                       [&](const std::unique_ptr<FrameDocument>& d) { return d->page_id == id && d->other_origin; });
}

// Bytes a push read hands downstream at a time: large enough that real-time video costs few
// buffers, small enough that a seek starts where it is asked.
constexpr guint block_size = 64 * 1024;

bool is_media_url(std::string_view url) {
    return url.starts_with("asset://localhost/") || url.starts_with("kivo://localhost/");
}

}  // namespace
}  // namespace kivo::platform::bridge

using kivo::framework::UniqueFd;

struct KivoMediaSrcState {
    std::mutex lock;
    std::string uri;
    UniqueFd fd;
    std::uint64_t offset = 0;  // where the body starts in fd
    std::uint64_t length = 0;  // the body's length
    bool open = false;
    // A new one for each start and stop: the reply to an earlier start is dropped.
    std::uint64_t generation = 0;
};

struct KivoMediaSrc {
    GstBaseSrc parent;
    KivoMediaSrcState* state;
};

struct KivoMediaSrcClass {
    GstBaseSrcClass parent_class;
};

static void kivo_media_src_uri_handler_init(gpointer iface, gpointer);

G_DEFINE_TYPE_WITH_CODE(KivoMediaSrc, kivo_media_src, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, kivo_media_src_uri_handler_init))

namespace {

using namespace kivo::platform;
using namespace kivo::platform::bridge;

KivoMediaSrcState& state_of(gpointer src) { return *reinterpret_cast<KivoMediaSrc*>(src)->state; }

// One start on its way to the window and back; holds the element until the reply.
struct OpenRequest {
    GstBaseSrc* src;
    std::uint64_t generation;
    std::string uri;
    ~OpenRequest() { gst_object_unref(src); }
};

void finish_open(OpenRequest& r, UniqueFd fd, std::uint64_t offset, std::uint64_t length) {
    KivoMediaSrcState& s = state_of(r.src);
    {
        std::lock_guard hold(s.lock);
        if (r.generation != s.generation) return;  // stopped or restarted meanwhile
        s.fd = std::move(fd);
        s.offset = offset;
        s.length = length;
        s.open = true;
    }
    gst_base_src_start_complete(r.src, GST_FLOW_OK);
}

void fail_open(OpenRequest& r, GstResourceError code, const std::string& why) {
    KivoMediaSrcState& s = state_of(r.src);
    {
        std::lock_guard hold(s.lock);
        if (r.generation != s.generation) return;
    }
    GST_ELEMENT_ERROR(r.src, RESOURCE, OPEN_READ, ("%s", why.c_str()), ("%s (%d)", r.uri.c_str(), int(code)));
    gst_base_src_start_complete(r.src, GST_FLOW_ERROR);
}

void on_open_reply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<OpenRequest> r = OwnedClosure<OpenRequest>::take(data);
    GErrorPtr error;
    GObjectPtr<WebKitUserMessage> reply =
        adopt(webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, out(error)));
    if (!reply) {
        return fail_open(*r, GST_RESOURCE_ERROR_OPEN_READ,
                         std::string("the page bridge failed: ") + (error ? error->message : "no reply"));
    }
    const auto answer = decode_read_reply(webkit_user_message_get_parameters(reply.get()));
    if (!answer) return fail_open(*r, GST_RESOURCE_ERROR_OPEN_READ, answer.error().message);
    if (answer->status != 200) {
        return fail_open(*r, answer->status == 404 ? GST_RESOURCE_ERROR_NOT_FOUND : GST_RESOURCE_ERROR_OPEN_READ,
                         std::to_string(answer->status) + " " + answer->text);
    }
    auto fd = read_reply_body(*answer, webkit_user_message_get_fd_list(reply.get()));
    if (!fd) return fail_open(*r, GST_RESOURCE_ERROR_OPEN_READ, fd.error().message);
    finish_open(*r, std::move(*fd), answer->offset, answer->length);
}

// On the main thread, where the page lives.
gboolean send_open(gpointer data) {
    std::unique_ptr<OpenRequest> r = OwnedClosure<OpenRequest>::take(data);
    WebKitWebPage* page = the_only_page();
    if (!page) {
        fail_open(*r, GST_RESOURCE_ERROR_OPEN_READ, "no single page to ask the window through");
        return G_SOURCE_REMOVE;
    }
    if (page_holds_other_origins(page)) {
        fail_open(*r, GST_RESOURCE_ERROR_OPEN_READ, "the page holds a document of another origin");
        return G_SOURCE_REMOVE;
    }
    // Made before the request is handed over with the message.
    WebKitUserMessage* message = webkit_user_message_new(media_read_message, encode(MediaRead{r->uri.c_str()}));
    webkit_web_page_send_message_to_view(page, message, nullptr, on_open_reply,
                                         OwnedClosure<OpenRequest>::give(std::move(r)));
    return G_SOURCE_REMOVE;
}

gboolean media_start(GstBaseSrc* src) {
    KivoMediaSrcState& s = state_of(src);
    auto r = std::make_unique<OpenRequest>(OpenRequest{GST_BASE_SRC(gst_object_ref(src)), 0, {}});
    {
        std::lock_guard hold(s.lock);
        s.fd.reset();
        s.open = false;
        s.length = 0;
        r->generation = ++s.generation;
        r->uri = s.uri;
    }
    if (r->uri.empty()) {
        GST_ELEMENT_ERROR(src, RESOURCE, NOT_FOUND, ("no URL to read"), (nullptr));
        return FALSE;
    }
    // Runs at once when this is the main thread; the start completes with the reply.
    g_main_context_invoke(nullptr, send_open, OwnedClosure<OpenRequest>::give(std::move(r)));
    return TRUE;
}

gboolean media_stop(GstBaseSrc* src) {
    KivoMediaSrcState& s = state_of(src);
    std::lock_guard hold(s.lock);
    ++s.generation;
    s.fd.reset();
    s.open = false;
    s.length = 0;
    return TRUE;
}

gboolean media_get_size(GstBaseSrc* src, guint64* size) {
    KivoMediaSrcState& s = state_of(src);
    std::lock_guard hold(s.lock);
    if (!s.open) return FALSE;
    *size = s.length;
    return TRUE;
}

gboolean media_is_seekable(GstBaseSrc*) { return TRUE; }

GstFlowReturn media_create(GstBaseSrc* src, guint64 offset, guint size, GstBuffer** out) {
    KivoMediaSrcState& s = state_of(src);
    std::lock_guard hold(s.lock);
    if (!s.open) return GST_FLOW_FLUSHING;
    if (offset >= s.length) return GST_FLOW_EOS;
    const std::uint64_t n = std::min<std::uint64_t>(size, s.length - offset);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, n, nullptr);
    if (!buffer) return GST_FLOW_ERROR;
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    const auto read = pread_exact(s.fd.get(), map.data, n, s.offset + offset);
    gst_buffer_unmap(buffer, &map);
    if (!read) {
        gst_buffer_unref(buffer);
        GST_ELEMENT_ERROR(src, RESOURCE, READ, ("the file could not be read"), ("%s", read.error().message.c_str()));
        return GST_FLOW_ERROR;
    }
    GST_BUFFER_OFFSET(buffer) = offset;
    GST_BUFFER_OFFSET_END(buffer) = offset + n;
    *out = buffer;
    return GST_FLOW_OK;
}

gboolean media_query(GstBaseSrc* src, GstQuery* query) {
    if (GST_QUERY_TYPE(query) == GST_QUERY_SCHEDULING) {
        // Push only, and seekable: asked before the start has completed, the base class would
        // start and wait for it on this (the main) thread, where the window's reply must arrive.
        gst_query_set_scheduling(query, GST_SCHEDULING_FLAG_SEEKABLE, 1, -1, 0);
        gst_query_add_scheduling_mode(query, GST_PAD_MODE_PUSH);
        return TRUE;
    }
    return GST_BASE_SRC_CLASS(kivo_media_src_parent_class)->query(src, query);
}

void media_finalize(GObject* object) {
    delete reinterpret_cast<KivoMediaSrc*>(object)->state;
    G_OBJECT_CLASS(kivo_media_src_parent_class)->finalize(object);
}

GstURIType uri_type(GType) { return GST_URI_SRC; }

const gchar* const* uri_protocols(GType) { return media_schemes; }

gchar* uri_get(GstURIHandler* handler) {
    KivoMediaSrcState& s = state_of(handler);
    std::lock_guard hold(s.lock);
    return s.uri.empty() ? nullptr : g_strdup(s.uri.c_str());
}

gboolean uri_set(GstURIHandler* handler, const gchar* uri, GError** error) {
    if (GST_STATE(handler) > GST_STATE_READY) {
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_STATE, "the URL cannot change while the media plays");
        return FALSE;
    }
    if (!uri || !is_media_url(uri)) {
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "not an asset or application URL: %s",
                    uri ? uri : "(none)");
        return FALSE;
    }
    KivoMediaSrcState& s = state_of(handler);
    std::lock_guard hold(s.lock);
    s.uri = uri;
    return TRUE;
}

}  // namespace

static void kivo_media_src_uri_handler_init(gpointer iface, gpointer) {
    auto* i = static_cast<GstURIHandlerInterface*>(iface);
    i->get_type = uri_type;
    i->get_protocols = uri_protocols;
    i->get_uri = uri_get;
    i->set_uri = uri_set;
}

static void kivo_media_src_class_init(KivoMediaSrcClass* klass) {
    static GstStaticPadTemplate src_template =
        GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    G_OBJECT_CLASS(klass)->finalize = media_finalize;
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &src_template);
    gst_element_class_set_static_metadata(element, "kivo media source", "Source/File",
                                          "Reads asset and application files through the window", "kivo");
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    base->start = media_start;
    base->stop = media_stop;
    base->get_size = media_get_size;
    base->is_seekable = media_is_seekable;
    base->create = media_create;
    base->query = media_query;
}

static void kivo_media_src_init(KivoMediaSrc* self) {
    self->state = new KivoMediaSrcState;
    gst_base_src_set_async(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_blocksize(GST_BASE_SRC(self), kivo::platform::bridge::block_size);
}

namespace kivo::platform::bridge {

void allow_media_schemes() {
    // The engine's own list, and the two schemes of this application.
    ::setenv("WEBKIT_GST_ALLOWED_URI_PROTOCOLS", "blob,data,file,http,https,mediasourceblob,mediastream,asset,kivo", 1);
}

void register_media_source(WebKitWebExtension* extension, std::string_view app_origin) {
    pages().extension = extension;
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    documents().app_origin = app_origin;
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_document_cleared),
                     nullptr);
    GErrorPtr error;
    if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, out(error))) {
        g_warning("kivo page bridge: no media from asset and application URLs: %s", error ? error->message : "");
        return;
    }
    if (!gst_element_register(nullptr, "kivomediasrc", GST_RANK_PRIMARY, kivo_media_src_get_type()))
        g_warning("kivo page bridge: no media from asset and application URLs: the source did not register");
}

}  // namespace kivo::platform::bridge
