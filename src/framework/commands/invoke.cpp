/*
 * Implements the one-shot reply. Each send moves the sink out and clears it, so a second answer
 * finds no sink and is dropped. A responder that is overwritten or destroyed without answering
 * rejects its call.
 */
#include "framework/commands/invoke.hpp"

namespace kivo::framework {

Responder::Responder(Sink sink) {
    if (!sink) return;
    // Wraps a text-only sink so that a byte answer becomes a JSON array of decimal values: bytes
    // 0x01 0xFF become "[1,255]".
    sink_ = [sink = std::move(sink)](bool ok, InvokeBody answer) {
        if (!answer.is_bytes()) return sink(ok, std::move(answer.data));
        std::string text;
        // Each byte takes at most three digits plus a comma, and the two brackets are added.
        text.reserve(answer.data.size() * 4 + 2);
        text += '[';
        for (size_t i = 0; i < answer.data.size(); ++i) {
            if (i) text += ',';
            text += std::to_string(static_cast<unsigned char>(answer.data[i]));
        }
        text += ']';
        sink(ok, std::move(text));
    };
}

void Responder::resolve_bytes(std::string bytes) { send(true, InvokeBody::bytes(std::move(bytes))); }

Responder& Responder::operator=(Responder&& other) noexcept {
    if (this != &other) {
        // Taking over another responder first rejects the call this one still holds, so that
        // page's promise does not hang.
        if (sink_) send(false, nlohmann::json("the call was dropped without an answer").dump());
        sink_ = std::move(other.sink_);
        other.sink_ = nullptr;
    }
    return *this;
}

Responder::~Responder() {
    if (sink_) send(false, nlohmann::json("the call was dropped without an answer").dump());
}

void Responder::send(bool ok, InvokeBody answer) {
    if (!sink_) return;
    auto sink = std::move(sink_);
    sink_ = nullptr;
    sink(ok, std::move(answer));
}

}  // namespace kivo::framework
