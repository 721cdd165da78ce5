#pragma once
// One call on the command channel, as the framework hands it to a handler.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace kivo::framework {

// The call's arguments exactly as they crossed the channel. JSON text is kept as text so that
// a handler can decode what it needs straight from it (a 10 MB byte array must never become
// a tree of ten million nodes); raw bytes come from a page that sent an ArrayBuffer.
struct InvokeBody {
    enum class Kind { Json, Bytes };
    Kind kind = Kind::Json;
    std::string data = "{}";

    static InvokeBody json(std::string text) { return {Kind::Json, std::move(text)}; }
    static InvokeBody bytes(std::string raw) { return {Kind::Bytes, std::move(raw)}; }
    bool is_bytes() const { return kind == Kind::Bytes; }
};

// Who is calling: the engine's word, never the page's.
struct CallerInfo {
    std::string window_label;   // "main"
    std::string webview_label;  // "main"
    std::string origin;         // the page's origin as the engine reported it, e.g. "kivo://localhost"
    bool local = false;         // origin is the application origin
};

// One-shot reply path. Exactly one answer reaches the page: a second answer is ignored, and a
// responder dropped without an answer rejects the call, so a page's promise never hangs.
class Responder {
public:
    // ok: resolve or reject; json_text: the value as JSON text.
    using Sink = std::function<void(bool ok, std::string json_text)>;
    // For a transport that carries bytes as bytes: the answer is JSON text or, for a command
    // that answers the contents of a file, raw bytes the page receives as an ArrayBuffer.
    using AnswerSink = std::function<void(bool ok, InvokeBody answer)>;

    Responder() = default;
    // A transport of JSON text only gets a byte answer as a JSON array of numbers.
    explicit Responder(Sink sink);
    explicit Responder(AnswerSink sink) : sink_(std::move(sink)) {}
    Responder(Responder&& other) noexcept : sink_(std::move(other.sink_)) { other.sink_ = nullptr; }
    Responder& operator=(Responder&& other) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    void resolve(const nlohmann::json& value) { send(true, json_text(value)); }
    void reject_value(const nlohmann::json& value) { send(false, json_text(value)); }
    void reject(std::string_view message) { send(false, json_text(nlohmann::json(message))); }
    // A message as a string: plain text, never taken for a JSON value of its own.
    void reject(const std::string& message) { reject(std::string_view(message)); }
    void reject(const char* message) { reject(std::string_view(message)); }
    // For answers already serialised (members in a fixed order, large payloads).
    void resolve_json_text(std::string json_text) { send(true, std::move(json_text)); }
    // Raw bytes (a file's contents): never a JSON array with one node per byte on the way.
    void resolve_bytes(std::string bytes);
    bool answered() const { return !sink_; }

    // A value as the page receives it. A file name or a file's text need not be UTF-8, which
    // JSON text must be: such bytes reach the page as U+FFFD, as a browser decodes them, rather
    // than ending the process in the serialiser.
    static std::string json_text(const nlohmann::json& value) {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

private:
    void send(bool ok, std::string json_text) { send(ok, InvokeBody::json(std::move(json_text))); }
    void send(bool ok, InvokeBody answer);
    AnswerSink sink_;
};

struct Invocation {
    std::string name;  // the full command name as the page gave it: "get_hot_folders", "dialog|open"
    InvokeBody body;
    CallerInfo caller;
    Responder responder;
};

}  // namespace kivo::framework
