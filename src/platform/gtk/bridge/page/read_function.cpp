// read(url, range, done): a page's fetch() of an asset or application URL. The window decides
// the whole answer and hands over a descriptor; done(status, text, type, headers, body) is
// called once, or done(0, why) when the request fails as a network error would. `body` reads
// the descriptor for the page, in one of two ways:
//   body.next(cb)  the next chunk of a few MiB: cb(0, chunk), cb(1) at the end, cb(2, null, why)
//                  when the file cannot be read to its length (it shrank, or failed);
//   body.all(cb)   everything in one array, when nothing was read yet: cb(0, array) or
//                  cb(2, null, why); throws the engine's own error when no array can hold it;
//   body.cancel()  stops reading and lets go of the descriptor and of every chunk not handed over;
//   body.length    the body's length in bytes.
// Bytes are read with pread() on worker threads straight into arrays the engine made (it refuses
// to adopt memory it did not allocate), so they cross no socket and are copied once. The arrays
// are made, handed over and released on the page's thread; a worker only touches their memory.
// Only a little is read ahead of the page, so memory stays bounded whatever the file's size.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include "platform/gtk/bridge/background.hpp"
#include "platform/gtk/bridge/descriptors.hpp"
#include "platform/gtk/bridge/page/native_function.hpp"
#include "platform/gtk/bridge/wire.hpp"
#include "framework/storage/unique_fd.hpp"

namespace kivo::platform::bridge {
namespace {

// One chunk handed to the page; and how many are read ahead of what the page has asked for.
constexpr std::uint64_t chunk_bytes = 4u << 20;
constexpr std::size_t chunks_ahead = 2;
// Bodies this small are read on the page's thread: a worker would cost more than the read.
constexpr std::uint64_t threaded_read = 1u << 20;

// Answers the read as a fetch() that failed as a network error does: done(0, why).
void done_with_network_error(JSCValue* done, const std::string& why) {
    GObjectPtr<JSCValue> result =
        adopt(jsc_value_function_call(done, G_TYPE_UINT, 0u, G_TYPE_STRING, why.c_str(), G_TYPE_NONE));
}

// The descriptor, shared with the workers reading it: it is closed when the body and every read
// in flight have let go of it. `stopped` ends a read in flight early.
struct Source {
    framework::UniqueFd fd;
    std::atomic<bool> stopped{false};
};

// `length` bytes of the file from `offset` into `dest`, in slices so that a stop is heard soon.
// Empty when all arrived; else why not.
std::string read_at(const Source& source, std::uint8_t* dest, std::uint64_t offset, std::uint64_t length) {
    constexpr std::uint64_t slice = 4u << 20;
    std::uint64_t done = 0;
    while (done < length) {
        if (source.stopped.load(std::memory_order_relaxed)) return "the read was stopped";
        const std::uint64_t want = std::min(slice, length - done);
        if (auto read = pread_exact(source.fd.get(), dest + done, want, offset + done); !read)
            return "the file could not be read to its length (it was changed while being read?): " +
                   read.error().message;
        done += want;
    }
    return {};
}

void call_back(JSCValue* cb, guint code, JSCValue* value, const std::string& why) {
    GObjectPtr<JSCValue> null_value;
    if (!value) {
        null_value = adopt(jsc_value_new_null(jsc_value_get_context(cb)));
        value = null_value.get();
    }
    GObjectPtr<JSCValue> result = adopt(
        jsc_value_function_call(cb, G_TYPE_UINT, code, JSC_TYPE_VALUE, value, G_TYPE_STRING, why.c_str(), G_TYPE_NONE));
}

// A byte array of `size` the engine made, and its memory; none (and no exception left behind)
// when there is no room.
GObjectPtr<JSCValue> new_bytes(JSCContext* context, std::uint64_t size, std::uint8_t** data) {
    GObjectPtr<JSCValue> array = adopt(jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size));
    if (jsc_context_get_exception(context)) jsc_context_clear_exception(context);
    if (!array || !jsc_value_is_typed_array(array.get())) return nullptr;
    gsize length = 0;
    *data = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(array.get(), &length));
    if (size > 0 && (!*data || length != size)) return nullptr;
    return array;
}

class BodyReader;

// A read on a worker: what the worker touches (the source and the raw memory) and what only the
// page's thread does (the array, the reader).
struct WorkerRead {
    std::shared_ptr<Source> source;
    std::uint8_t* dest = nullptr;
    std::uint64_t offset = 0, length = 0;
    std::string error;
    GObjectPtr<JSCValue> bytes;
    std::weak_ptr<BodyReader> reader;
    bool whole = false;
};

void start_worker_read(std::unique_ptr<WorkerRead> read);

// Which reads each frame's document has open: a frame that shows a new document stops them.
struct FrameReads {
    std::uint64_t document = 0;  // counts the frame's documents
    std::vector<std::weak_ptr<BodyReader>> readers;
};
std::unordered_map<guint64, FrameReads>& frame_reads() {
    static auto* reads = new std::unordered_map<guint64, FrameReads>;  // the page's thread only
    return *reads;
}

class BodyReader : public std::enable_shared_from_this<BodyReader> {
public:
    BodyReader(JSCContext* context, BridgeFramePtr frame, framework::UniqueFd fd, std::uint64_t offset,
               std::uint64_t length)
        : context_(retain(context)), frame_(std::move(frame)), next_offset_(offset), left_(length), length_(length) {
        source_ = std::make_shared<Source>();
        source_->fd = std::move(fd);
    }
    ~BodyReader() { stop(); }

    std::uint64_t length() const { return length_; }

    void next(JSCValue* cb) {
        if (cancelled_) return call_back(cb, 2, nullptr, "the body was cancelled");
        started_ = true;
        waiting_ = retain(cb);
        settle();
        fill();
    }

    // Throws into the caller's context when no array can hold the body.
    void all(JSCValue* cb) {
        JSCContext* context = jsc_value_get_context(cb);
        if (cancelled_ || started_) {
            jsc_context_throw(context, "the body was already read");
            return;
        }
        started_ = true;
        auto read = std::make_unique<WorkerRead>();
        read->bytes = adopt(jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, left_));
        // The engine's own error (a RangeError for a body larger than one array may be) stays
        // in the context and is thrown to the caller.
        if (jsc_context_get_exception(context)) return stop();
        gsize size = 0;
        read->dest = read->bytes && jsc_value_is_typed_array(read->bytes.get())
                         ? static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(read->bytes.get(), &size))
                         : nullptr;
        if (left_ > 0 && (!read->dest || size != left_)) {
            stop();
            jsc_context_throw_with_name(context, "RangeError", "Out of memory");
            return;
        }
        read->source = source_;
        read->offset = next_offset_;
        read->length = left_;
        read->whole = true;
        read->reader = weak_from_this();
        waiting_ = retain(cb);
        left_ = 0;
        if (read->length < threaded_read) {
            if (read->length > 0) read->error = read_at(*read->source, read->dest, read->offset, read->length);
            return arrived(*read);
        }
        reading_ = true;
        start_worker_read(std::move(read));
    }

    // Stops reading at once: the descriptor is closed when a read in flight returns, and every
    // array not handed over is let go of now (a read in flight lets go of its own on return).
    void stop() {
        cancelled_ = true;
        left_ = 0;
        if (source_) source_->stopped.store(true, std::memory_order_relaxed);
        source_.reset();
        ready_.clear();
        waiting_.reset();
        context_.reset();
    }

    // A read returned to the page's thread.
    void arrived(WorkerRead& read) {
        reading_ = false;
        if (cancelled_) return;
        if (!read.error.empty()) {
            error_ = read.error;
            left_ = 0;
        } else {
            ready_.push_back(std::move(read.bytes));
        }
        if (read.whole) {
            GObjectPtr<JSCValue> cb = std::move(waiting_);
            GObjectPtr<JSCValue> bytes = ready_.empty() ? nullptr : std::move(ready_.front());
            stop();
            if (cb) call_back(cb.get(), bytes ? 0 : 2, bytes.get(), error_);
            return;
        }
        // Nobody is left to hear the rest: the frame was removed.
        if (frame_->gone()) return stop();
        settle();
        fill();
    }

private:
    // Hands the waiting callback what there is for it: a chunk, the end, or the error.
    void settle() {
        if (!waiting_) return;
        guint code = 0;
        GObjectPtr<JSCValue> chunk;
        if (!ready_.empty()) {
            chunk = std::move(ready_.front());
            ready_.pop_front();
        } else if (!error_.empty()) {
            code = 2;
        } else if (left_ == 0 && !reading_) {
            code = 1;
        } else {
            return;
        }
        GObjectPtr<JSCValue> cb = std::move(waiting_);
        if (code != 0) {
            std::string why = error_;
            stop();
            return call_back(cb.get(), code, nullptr, why);
        }
        call_back(cb.get(), 0, chunk.get(), "");
    }

    // Starts the next chunk's read, unless one is on its way or enough are ready.
    void fill() {
        if (cancelled_ || reading_ || left_ == 0 || ready_.size() >= chunks_ahead) return;
        auto read = std::make_unique<WorkerRead>();
        read->length = std::min(left_, chunk_bytes);
        read->bytes = new_bytes(context_.get(), read->length, &read->dest);
        if (!read->bytes) {
            error_ = "no room for the body's next chunk";
            left_ = 0;
            return settle();
        }
        read->source = source_;
        read->offset = next_offset_;
        read->reader = weak_from_this();
        next_offset_ += read->length;
        left_ -= read->length;
        reading_ = true;
        start_worker_read(std::move(read));
    }

    GObjectPtr<JSCContext> context_;
    BridgeFramePtr frame_;
    std::shared_ptr<Source> source_;
    std::uint64_t next_offset_ = 0, left_ = 0, length_ = 0;
    std::deque<GObjectPtr<JSCValue>> ready_;
    GObjectPtr<JSCValue> waiting_;
    std::string error_;
    bool reading_ = false, started_ = false, cancelled_ = false;
};

void start_worker_read(std::unique_ptr<WorkerRead> read) {
    run_in_background<WorkerRead>(
        std::move(read), [](WorkerRead& r) { r.error = read_at(*r.source, r.dest, r.offset, r.length); },
        [](std::unique_ptr<WorkerRead> r) {
            r->source.reset();  // closes the descriptor of a stopped body
            if (auto reader = r->reader.lock()) reader->arrived(*r);
        });
}

using ReaderLink = std::shared_ptr<BodyReader>;

// The engine lets go of a native function while it sweeps its heap; the reader (which holds
// values of the engine's) is let go of a moment later, outside of that.
void release_reader(gpointer data) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
            OwnedClosure<ReaderLink>::destroy(data);
            return G_SOURCE_REMOVE;
        },
        data, nullptr);
}

GObjectPtr<JSCValue> reader_function(JSCContext* context, const char* name, GCallback callback,
                                     const ReaderLink& reader, guint n_params) {
    if (n_params == 0)
        return adopt(jsc_value_new_function(context, name, callback, OwnedClosure<ReaderLink>::give(reader),
                                            release_reader, G_TYPE_NONE, 0));
    return adopt(jsc_value_new_function(context, name, callback, OwnedClosure<ReaderLink>::give(reader), release_reader,
                                        G_TYPE_NONE, 1, JSC_TYPE_VALUE));
}

bool is_callback(JSCValue* cb) {
    if (jsc_value_is_function(cb)) return true;
    jsc_context_throw(jsc_value_get_context(cb), "the body's reader takes a function for the answer");
    return false;
}

GObjectPtr<JSCValue> body_object(JSCContext* context, const ReaderLink& reader) {
    GObjectPtr<JSCValue> body = adopt(jsc_value_new_object(context, nullptr, nullptr));
    GObjectPtr<JSCValue> next = reader_function(context, "next", G_CALLBACK(+[](JSCValue* cb, gpointer data) {
                                                    if (is_callback(cb)) OwnedClosure<ReaderLink>::of(data)->next(cb);
                                                }),
                                                reader, 1);
    GObjectPtr<JSCValue> all = reader_function(context, "all", G_CALLBACK(+[](JSCValue* cb, gpointer data) {
                                                   if (is_callback(cb)) OwnedClosure<ReaderLink>::of(data)->all(cb);
                                               }),
                                               reader, 1);
    GObjectPtr<JSCValue> cancel = reader_function(
        context, "cancel", G_CALLBACK(+[](gpointer data) { OwnedClosure<ReaderLink>::of(data)->stop(); }), reader, 0);
    GObjectPtr<JSCValue> length = adopt(jsc_value_new_number(context, static_cast<double>(reader->length())));
    jsc_value_object_set_property(body.get(), "next", next.get());
    jsc_value_object_set_property(body.get(), "all", all.get());
    jsc_value_object_set_property(body.get(), "cancel", cancel.get());
    jsc_value_object_set_property(body.get(), "length", length.get());
    return body;
}

void deliver(JSCValue* done, WebKitUserMessage* reply, const BridgeFramePtr& frame) {
    JSCContext* context = jsc_value_get_context(done);
    const auto answer = decode_read_reply(webkit_user_message_get_parameters(reply));
    if (!answer) return done_with_network_error(done, answer.error().message);
    if (answer->status == 0) return done_with_network_error(done, answer->text);
    auto fd = read_reply_body(*answer, webkit_user_message_get_fd_list(reply));
    if (!fd) return done_with_network_error(done, fd.error().message);
    auto reader = std::make_shared<BodyReader>(context, frame, std::move(*fd), answer->offset, answer->length);
    auto& open = frame_reads()[frame->frame_id()].readers;
    std::erase_if(open, [](const std::weak_ptr<BodyReader>& r) { return r.expired(); });
    open.push_back(reader);
    GObjectPtr<JSCValue> body = body_object(context, reader);
    GObjectPtr<JSCValue> result = adopt(
        jsc_value_function_call(done, G_TYPE_UINT, guint(answer->status), G_TYPE_STRING, answer->text, G_TYPE_STRING,
                                answer->type, G_TYPE_STRING, answer->headers, JSC_TYPE_VALUE, body.get(), G_TYPE_NONE));
}

void on_read(JSCValue* url, JSCValue* range, JSCValue* done, gpointer data) {
    const BridgeFrame& frame = *frame_of(data);
    if (!jsc_value_is_string(url) || !jsc_value_is_function(done)) {
        jsc_context_throw(jsc_value_get_context(url),
                          "read takes a URL, a range or null, and a function for the answer");
        return;
    }
    if (!frame.page()) {
        jsc_context_throw(jsc_value_get_context(url), "the page has gone away");
        return;
    }
    GCharPtr url_text(jsc_value_to_string(url));
    const bool has_range = jsc_value_is_string(range);
    GCharPtr range_text(has_range ? jsc_value_to_string(range) : g_strdup(""));
    const BridgeFrame::Caller caller = frame.caller();
    GVariant* params = encode(ReadCall{.url = url_text.get(),
                                       .frame_uri = caller.frame_uri.c_str(),
                                       .origin = caller.origin.c_str(),
                                       .top_origin = caller.top_origin.c_str(),
                                       .has_range = has_range,
                                       .range = range_text.get()});
    const std::uint64_t document = frame_reads()[frame.frame_id()].document;
    frame.send(webkit_user_message_new(read_message, params),
               [answer_to = share(retain(done)), link = frame_of(data), document](GObjectPtr<WebKitUserMessage> reply,
                                                                                  const GError* error) {
                   // The frame shows another document by now: nobody is left to hear the answer,
                   // and its descriptor goes with the reply.
                   const auto known = frame_reads().find(link->frame_id());
                   if (link->gone() || known == frame_reads().end() || known->second.document != document) return;
                   if (!reply) {
                       return done_with_network_error(answer_to.get(), std::string("the page bridge failed: ") +
                                                                           (error ? error->message : "no reply"));
                   }
                   deliver(answer_to.get(), reply.get(), link);
               });
}

}  // namespace

GObjectPtr<JSCValue> make_read_function(JSCContext* context, BridgeFramePtr frame) {
    return make_frame_function(context, "read", on_read, std::move(frame));
}

void stop_frame_reads(guint64 frame_id) {
    auto& all = frame_reads();
    const auto found = all.find(frame_id);
    if (found == all.end()) return;
    std::vector<std::weak_ptr<BodyReader>> readers = std::move(found->second.readers);
    ++found->second.document;
    for (const auto& weak : readers) {
        if (auto reader = weak.lock()) reader->stop();
    }
}

}  // namespace kivo::platform::bridge
