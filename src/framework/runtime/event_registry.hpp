#pragma once
// Which events the pages listen to. The pages keep their handlers; the native side keeps the
// registrations so that it sends an event only where somebody asked for it.
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace kivo::framework {

class EventRegistry {
public:
    void listen(const std::string& webview_label, const std::string& event, std::uint64_t handler_id);
    void unlisten(const std::string& webview_label, const std::string& event, std::uint64_t handler_id);
    bool has_listener(const std::string& webview_label, std::string_view event) const;
    // Every web view with at least one listener for the event.
    std::set<std::string> listeners_of(std::string_view event) const;

private:
    mutable std::mutex mutex_;
    // (webview label, event) -> handler ids
    std::map<std::pair<std::string, std::string>, std::set<std::uint64_t>> handlers_;
};

// Whether an event name is acceptable: non-empty, letters, digits, "-", "/", ":" and "_".
bool valid_event_name(std::string_view name);

}  // namespace kivo::framework
