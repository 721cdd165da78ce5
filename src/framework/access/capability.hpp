#pragma once
// The capability set: which framework and extension commands a page may send.
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/access/glob.hpp"

namespace kivo::framework {

// An extension command's key: ("dialog", "open"), ("window", "set_title"). Written on the
// channel as "dialog|open".
struct CommandKey {
    std::string extension;
    std::string command;
    auto operator<=>(const CommandKey&) const = default;
    std::string written() const { return extension + "|" + command; }
};

// A key borrowed from the call itself, so the lookup on every call allocates nothing.
struct CommandKeyView {
    std::string_view extension;
    std::string_view command;
};

inline std::strong_ordering operator<=>(const CommandKey& a, const CommandKeyView& b) {
    if (auto c = std::string_view(a.extension) <=> b.extension; c != 0) return c;
    return std::string_view(a.command) <=> b.command;
}
inline bool operator==(const CommandKey& a, const CommandKeyView& b) { return (a <=> b) == 0; }

// The text a refused call's promise rejects with; `full_name` as the channel carries it,
// e.g. "window|set_title".
inline std::string not_allowed_text(std::string_view full_name) {
    std::string text = "Command ";
    text += full_name;
    text += " not allowed by ACL";
    return text;
}

struct Grant {
    enum class Context { Local, Remote };
    Context context = Context::Local;
    std::vector<GlobPattern> remote_urls;  // Remote only
    std::vector<GlobPattern> windows;
    std::vector<GlobPattern> webviews;
    std::optional<std::uint64_t> scope_id;
};

struct ScopeEntries {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

struct ResolvedCapability {
    std::map<CommandKey, std::vector<Grant>, std::less<>> allowed;
    std::map<CommandKey, std::vector<Grant>, std::less<>> denied;
    std::map<std::uint64_t, ScopeEntries> command_scopes;
    std::map<std::string, ScopeEntries, std::less<>> global_scopes;
    bool has_app_manifest = false;
};

struct Permission {
    std::string identifier;
    std::vector<std::string> commands_allow;
    std::vector<std::string> commands_deny;
    std::optional<std::string> description;
    std::optional<std::vector<nlohmann::json>> scope_allow;
    std::optional<std::vector<nlohmann::json>> scope_deny;
    std::optional<std::vector<std::string>> platforms;
    std::optional<std::uint64_t> version;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;  // permission or set identifiers of the same manifest
};

struct Manifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, Permission, std::less<>> permissions;
    std::map<std::string, PermissionSet, std::less<>> permission_sets;
    std::optional<nlohmann::json> global_scope_schema;
};

// Who sent a call, as the engine reports it.
struct CallerOrigin {
    bool local = false;  // served from the application origin
    std::string url;     // the page's URL or origin
};

struct CapabilitySet {
    std::map<std::string, Manifest, std::less<>> manifests;
    ResolvedCapability resolved;

    // The grants that allow the call, or nothing when it is refused. The set never changes
    // after start-up, so concurrent checks need no lock.
    std::optional<std::vector<const Grant*>> check(std::string_view extension, std::string_view command,
                                                   std::string_view window_label, std::string_view webview_label,
                                                   const CallerOrigin& origin) const;
    // An extension's global scope, or null when it has none.
    const ScopeEntries* global_scope(std::string_view extension) const;
};

}  // namespace kivo::framework
