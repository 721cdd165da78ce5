/*
 * Records which web views listen to which events, under one mutex, so `App::emit` can send only
 * where asked.
 */
#include "framework/runtime/event_registry.hpp"

#include <cctype>

namespace kivo::framework {

void EventRegistry::listen(const std::string& webview_label, const std::string& event, std::uint64_t handler_id) {
    std::lock_guard lock(mutex_);
    // `operator[]` creates the entry on first use; a repeated handler id is stored once.
    handlers_[{webview_label, event}].insert(handler_id);
}

void EventRegistry::unlisten(const std::string& webview_label, const std::string& event, std::uint64_t handler_id) {
    std::lock_guard lock(mutex_);
    auto it = handlers_.find({webview_label, event});
    if (it == handlers_.end()) return;
    it->second.erase(handler_id);
    // The entry is removed once its last handler leaves, so `has_listener` turns false.
    if (it->second.empty()) handlers_.erase(it);
}

bool EventRegistry::has_listener(const std::string& webview_label, std::string_view event) const {
    std::lock_guard lock(mutex_);
    return handlers_.contains({webview_label, std::string(event)});
}

std::set<std::string> EventRegistry::listeners_of(std::string_view event) const {
    std::lock_guard lock(mutex_);
    std::set<std::string> out;
    for (const auto& [key, ids] : handlers_)
        if (key.second == event && !ids.empty()) out.insert(key.first);
    return out;
}

bool valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        // The cast to `unsigned char` avoids undefined behaviour in `isalnum` for bytes above 127.
        unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
    }
    return true;
}

}  // namespace kivo::framework
