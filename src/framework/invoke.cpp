/*
 * Ensures a responder's sink runs at most once. A responder dropped or overwritten while still
 * holding its sink answers with a failure.
 */
#include "framework/invoke.hpp"

namespace kivo::framework {

Responder& Responder::operator=(Responder&& other) noexcept {
    if (this != &other) {
        if (sink_) send(false, nlohmann::json("the call was dropped without an answer").dump());
        sink_ = std::move(other.sink_);
        other.sink_ = nullptr;
    }
    return *this;
}

Responder::~Responder() {
    if (sink_) send(false, nlohmann::json("the call was dropped without an answer").dump());
}

void Responder::send(bool ok, std::string json_text) {
    if (!sink_) return;
    // The sink is taken out before it runs, so a later send or the destructor finds none.
    auto sink = std::move(sink_);
    sink_ = nullptr;
    sink(ok, std::move(json_text));
}

}  // namespace kivo::framework
