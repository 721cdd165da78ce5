/*
 * Answers permission lookups against the resolved capability tables. The command key selects the
 * candidate grants, and each grant is then filtered by origin kind, remote URL and window label.
 */
#include "framework/access/capability.hpp"

namespace kivo::framework {

std::optional<std::vector<const Grant*>> CapabilitySet::check(std::string_view extension, std::string_view command,
                                                              std::string_view window_label, std::string_view,
                                                              const CallerOrigin& origin) const {
    // The lookup uses borrowed views through the transparent comparator, so no key string is
    // built.
    auto it = resolved.allowed.find(CommandKeyView{extension, command});
    if (it == resolved.allowed.end()) return std::nullopt;
    std::vector<const Grant*> hits;
    for (const Grant& g : it->second) {
        // A Local grant serves only local callers, and a Remote grant only non-local ones.
        bool origin_ok = g.context == Grant::Context::Local ? origin.local : !origin.local;
        if (!origin_ok) continue;
        if (g.context == Grant::Context::Remote) {
            bool url_ok = false;
            for (const auto& u : g.remote_urls) url_ok = url_ok || u.matches(origin.url);
            if (!url_ok) continue;
        }
        bool window_ok = false;
        // A grant whose window list is empty matches no window.
        for (const auto& w : g.windows) window_ok = window_ok || w.matches(window_label);
        if (window_ok) hits.push_back(&g);
    }
    if (hits.empty()) return std::nullopt;
    return hits;
}

// The pointer refers into the resolved map and lives as long as this set.
const ScopeEntries* CapabilitySet::global_scope(std::string_view extension) const {
    auto it = resolved.global_scopes.find(extension);
    return it == resolved.global_scopes.end() ? nullptr : &it->second;
}

}  // namespace kivo::framework
