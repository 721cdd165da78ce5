/*
 * Turns a capability definition into a ResolvedCapability. Each reference is expanded by Expander,
 * which walks default sets and named permission sets recursively down to permissions, rejecting
 * unknown names and cycles. compose then files each reached permission: one with commands adds the
 * capability's grant under every allowed or denied command key, one without commands merges its
 * scope entries into its extension's global scope. resolve_capability applies this to the main
 * capability and turns any failure into a fatal stop.
 */
#include "context/capability/composition.hpp"

#include <algorithm>

#include "context/capability_set.hpp"
#include "framework/runtime/fatal.hpp"

namespace kivo::context::capability {
namespace {

using framework::CommandKey;
using framework::Grant;
using framework::Manifest;
using framework::Permission;
using framework::Result;

struct Ref {
    std::string_view manifest;
    std::string_view identifier;
};

// "core:path:default" names another manifest; a bare identifier names one of `current`'s.
Ref parse_reference(std::string_view text, std::string_view current) {
    // Splitting at the last colon keeps colon-bearing manifest names whole: "core:path:default"
    // gives "core:path" and "default".
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return {current, text};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

// A core group's commands travel under the group's name alone: "core:window" -> "window".
std::string_view extension_of(std::string_view manifest) {
    constexpr std::string_view core_prefix = "core:";
    return manifest.starts_with(core_prefix) ? manifest.substr(core_prefix.size()) : manifest;
}

std::string describe(Ref r) { return std::string(r.manifest) + ":" + std::string(r.identifier); }

// The manifest name travels with the permission because command keys are filed under that
// manifest's extension.
struct Reached {
    std::string_view manifest;
    const Permission* permission;
};

// One expander serves every reference of a capability; path_ and reached_ are per-call state.
class Expander {
public:
    explicit Expander(const Manifests& manifests) : manifests_(manifests) {}

    // The permissions `ref` stands for, each once, in the order first reached.
    Result<std::vector<Reached>> expand(Ref ref) {
        // Clearing here also discards whatever a failed walk left on path_.
        reached_.clear();
        path_.clear();
        if (auto r = walk(ref); !r) return std::unexpected(r.error());
        return std::move(reached_);
    }

private:
    // Linear search over the vector of pairs; the first manifest with the name wins.
    const Manifest* find(std::string_view name) const {
        for (const auto& [n, m] : manifests_)
            if (n == name) return &m;
        return nullptr;
    }

    Result<void> walk(Ref ref) {
        const Manifest* m = find(ref.manifest);
        if (!m) return framework::fail("capability", "unknown manifest in reference " + describe(ref));
        // A reference already open on path_ means a set contains itself through some chain, such
        // as A to B and back to A.
        for (const Ref& open : path_)
            if (open.manifest == ref.manifest && open.identifier == ref.identifier)
                return framework::fail("capability",
                                       "permission sets refer to each other in a cycle at " + describe(ref));
        const framework::PermissionSet* set = nullptr;
        // "default" always means the default set, never a permission or named set of that
        // identifier.
        if (ref.identifier == "default") {
            if (!m->default_set) return framework::fail("capability", "manifest has no default set: " + describe(ref));
            set = &*m->default_set;
        } else if (auto s = m->permission_sets.find(ref.identifier); s != m->permission_sets.end()) {
            set = &s->second;
        }
        // A named set wins over a permission with the same identifier; the permissions map is
        // consulted only when no set matches.
        if (set) {
            path_.push_back(ref);
            // Members are parsed with this set's manifest as current, so bare member names resolve
            // inside the same manifest.
            for (const std::string& member : set->permissions)
                if (auto r = walk(parse_reference(member, ref.manifest)); !r) return r;
            path_.pop_back();
            return {};
        }
        auto p = m->permissions.find(ref.identifier);
        if (p == m->permissions.end())
            return framework::fail("capability", "unknown permission or set in reference " + describe(ref));
        // Duplicates are found by permission address, so a permission reached twice within one
        // reference counts once; across references compose files it again, which is how
        // dialog|open ends up with two grants.
        bool seen =
            std::any_of(reached_.begin(), reached_.end(), [&](const Reached& r) { return r.permission == &p->second; });
        if (!seen) reached_.push_back({ref.manifest, &p->second});
        return {};
    }

    const Manifests& manifests_;
    std::vector<Ref> path_;  // the sets being expanded, to catch cycles
    std::vector<Reached> reached_;
};

}  // namespace

const CapabilityDefinition& main_capability() {
    // The hub needs the directory chooser, the URL opener and the file reads; the default sets
    // already hold them, and naming them again keeps them granted should a default set shrink.
    static const CapabilityDefinition capability{
        {"main"},
        true,
        {"core:default", "dialog:default", "fs:default", "notification:default", "shell:default", "dialog:allow-open",
         "fs:allow-read-file", "shell:allow-open"}};
    return capability;
}

Result<framework::ResolvedCapability> compose(const Manifests& manifests, const CapabilityDefinition& capability) {
    Grant grant;
    // Every grant this capability adds is this one value: its context plus the window patterns
    // compiled once below.
    grant.context = capability.local ? Grant::Context::Local : Grant::Context::Remote;
    for (std::string_view w : capability.windows) {
        auto pattern = framework::GlobPattern::compile(w);
        if (!pattern) return std::unexpected(pattern.error());
        grant.windows.push_back(std::move(*pattern));
    }

    framework::ResolvedCapability resolved;
    Expander expander(manifests);
    for (std::string_view text : capability.references) {
        // An empty current makes a bare identifier come back with no manifest, rejected next:
        // top-level references must name their manifest.
        Ref ref = parse_reference(text, "");
        if (ref.manifest.empty())
            return framework::fail("capability", "reference names no manifest: " + std::string(text));
        auto reached = expander.expand(ref);
        if (!reached) return std::unexpected(reached.error());
        for (const Reached& r : *reached) {
            const Permission& p = *r.permission;
            std::string_view extension = extension_of(r.manifest);
            // Only non-empty lists count, so a permission with empty command lists goes down the
            // scope path.
            bool has_commands = !p.commands_allow.empty() || !p.commands_deny.empty();
            bool has_scope = (p.scope_allow && !p.scope_allow->empty()) || (p.scope_deny && !p.scope_deny->empty());
            if (!has_commands) {
                // Entry made even when empty: the extension then knows its global scope is "nothing".
                auto& scope = resolved.global_scopes[std::string(extension)];
                if (p.scope_allow) scope.allow.insert(scope.allow.end(), p.scope_allow->begin(), p.scope_allow->end());
                if (p.scope_deny) scope.deny.insert(scope.deny.end(), p.scope_deny->begin(), p.scope_deny->end());
                continue;
            }
            if (has_scope)
                return framework::fail("capability", "permission " + std::string(r.manifest) + ":" + p.identifier +
                                                         " carries both commands and a scope, which is not supported");
            for (const std::string& c : p.commands_allow)
                resolved.allowed[CommandKey{std::string(extension), c}].push_back(grant);
            for (const std::string& c : p.commands_deny)
                resolved.denied[CommandKey{std::string(extension), c}].push_back(grant);
        }
    }
    return resolved;
}

}  // namespace kivo::context::capability

namespace kivo::context {

framework::ResolvedCapability resolve_capability(
    const std::vector<std::pair<std::string, framework::Manifest>>& manifests) {
    // Any failure of compose is fatal here, so callers always receive a complete resolution.
    auto resolved = capability::compose(manifests, capability::main_capability());
    if (!resolved) framework::fatal("failed to resolve the capability set: " + resolved.error().message);
    return std::move(*resolved);
}

}  // namespace kivo::context
