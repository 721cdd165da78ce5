// The resolved capability: what the composition of the main capability yields, and that the
// expected-table comparison catches a manifest change.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "context/capability/composition.hpp"
#include "context/capability/expected_table.hpp"
#include "context/capability_set.hpp"

namespace kivo::context {
namespace {

using capability::Manifests;
using framework::Manifest;
using framework::ResolvedCapability;

// Composes the main capability from the given manifests. On failure it records a non-fatal failure
// with the error message and returns an empty ResolvedCapability, so the caller can still compute
// and report differences.
ResolvedCapability resolved_from(const Manifests& manifests) {
    auto r = capability::compose(manifests, capability::main_capability());
    // The conditional reads `error()` only when composition failed.
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r ? std::move(*r) : ResolvedCapability{};
}

// Returns a mutable reference so a case can alter the manifest in place. An unknown name throws
// logic_error, which gtest reports as a failure of the current test.
Manifest& find(Manifests& manifests, std::string_view name) {
    for (auto& [n, m] : manifests)
        if (n == name) return m;
    throw std::logic_error("no manifest " + std::string(name));
}

// Tallies allowed keys by extension and collects the keys held by two grants. Every grant must be
// local, name only window "main", and carry no webviews, remote URLs or scope id.
TEST(CapabilityResolved, KeysPerExtensionAndTheThreeDoubleGrants) {
    ResolvedCapability r = resolved_from(build_manifests());
    std::map<std::string, size_t> per_extension;
    std::vector<std::string> doubles;
    // Keys use the bare extension name ("app", "window"), not the manifest name with its "core:"
    // prefix.
    for (const auto& [key, grants] : r.allowed) {
        ++per_extension[key.extension];
        if (grants.size() == 2)
            doubles.push_back(key.written());
        else
            EXPECT_EQ(grants.size(), 1u) << key.written();
        for (const auto& g : grants) {
            EXPECT_EQ(g.context, framework::Grant::Context::Local);
            ASSERT_EQ(g.windows.size(), 1u);
            EXPECT_EQ(g.windows[0].text(), "main");
            EXPECT_TRUE(g.webviews.empty() && g.remote_urls.empty());
            EXPECT_FALSE(g.scope_id);
        }
    }
    // 119 is the sum of the per-extension counts below. The fs count of 9 includes the two scope
    // identifiers checked further down.
    EXPECT_EQ(r.allowed.size(), 119u);
    const std::map<std::string, size_t> expected{
        {"app", 7},  {"dialog", 5},    {"event", 4}, {"fs", 9},    {"image", 5},   {"menu", 22},  {"notification", 16},
        {"path", 8}, {"resources", 1}, {"shell", 1}, {"tray", 11}, {"webview", 4}, {"window", 26}};
    EXPECT_EQ(per_extension, expected);
    // Compared in the order `allowed` is iterated, so the order matters as well as membership.
    EXPECT_EQ(doubles, (std::vector<std::string>{"dialog|open", "fs|read_file", "shell|open"}));
    EXPECT_TRUE(r.allowed.contains(framework::CommandKey{"app", "framework_version"}));
    EXPECT_TRUE(r.allowed.contains(framework::CommandKey{"fs", "scope-app-index"}));
    EXPECT_TRUE(r.allowed.contains(framework::CommandKey{"fs", "scope-app-recursive"}));
    EXPECT_TRUE(r.denied.empty());
    EXPECT_TRUE(r.command_scopes.empty());
    EXPECT_FALSE(r.has_app_manifest);
}

// fs is the only global scope, and it is empty. The altered-manifest cases show that it depends on
// deny-default staying in the fs default set.
TEST(CapabilityResolved, FileSystemGlobalScopeExistsAndIsEmpty) {
    ResolvedCapability r = resolved_from(build_manifests());
    ASSERT_EQ(r.global_scopes.size(), 1u);
    auto fs = r.global_scopes.find("fs");
    ASSERT_NE(fs, r.global_scopes.end());
    EXPECT_TRUE(fs->second.allow.empty());
    EXPECT_TRUE(fs->second.deny.empty());
}

TEST(CapabilityResolved, AgreesWithTheExpectedTable) {
    ResolvedCapability r = resolved_from(build_manifests());
    EXPECT_EQ(capability::capability_differences(r), std::vector<std::string>{});
    ASSERT_EQ(capability::expected_allowed_keys().size(), r.allowed.size());
    // Compared by position: the i-th key in iteration order must match the i-th table entry, so
    // the expected table has to follow the order in which `allowed` is iterated.
    size_t i = 0;
    for (const auto& [key, grants] : r.allowed) {
        const auto& e = capability::expected_allowed_keys()[i++];
        EXPECT_EQ(key, (framework::CommandKey{std::string(e.extension), std::string(e.command)}));
        EXPECT_EQ(grants.size(), e.grants);
    }
}

TEST(CapabilityResolved, BuiltSetCarriesManifestsAndResolvedCapability) {
    framework::CapabilitySet set = build_capability_set();
    // 16 is the number of rows in the manifest counts test. `global_scope` returns nullptr for an
    // extension without one, as shell shows.
    EXPECT_EQ(set.manifests.size(), 16u);
    EXPECT_TRUE(set.manifests.contains("window-state"));
    EXPECT_EQ(set.resolved.allowed.size(), 119u);
    ASSERT_NE(set.global_scope("fs"), nullptr);
    EXPECT_TRUE(set.global_scope("fs")->allow.empty() && set.global_scope("fs")->deny.empty());
    EXPECT_EQ(set.global_scope("shell"), nullptr);
}

// A manifest change that would alter what pages may call must show up as a difference.
TEST(CapabilityResolved, AlteredManifestIsReportedAsADifference) {
    struct Case {
        std::string_view name;
        std::function<void(Manifests&)> alter;
        std::string difference;
    };
    // Each case states a difference string that must appear among the reported differences; other
    // differences may appear too. Removing allow-open from the dialog default set lowers
    // dialog|open from 2 grants to 1, so the other grant is reached through another route in the
    // main capability.
    const Case cases[] = {
        {"a setter slipped into a granted permission",
         [](Manifests& m) {
             find(m, "core:window").permissions.at("allow-title").commands_allow.push_back("set_title");
         },
         "unexpected allowed key window|set_title"},
        {"a command dropped from a default set",
         [](Manifests& m) {
             auto& members = find(m, "core:event").default_set->permissions;
             std::erase(members, "allow-emit");
         },
         "missing allowed key event|emit"},
        {"the dialog's open no longer in its default set",
         [](Manifests& m) { std::erase(find(m, "dialog").default_set->permissions, "allow-open"); },
         "dialog|open: 1 grants, expected 2"},
        {"a path scope on a permission without commands",
         [](Manifests& m) {
             // A path on a permission without commands lands in the global scope, which then
             // reports 1 allowed and 0 denied entries.
             find(m, "fs").permissions.at("deny-webview-data-linux").scope_allow =
                 std::vector<nlohmann::json>{{{"path", "$HOME/**"}}};
         },
         "global scope of fs is not empty (1 allowed, 0 denied)"},
        {"the empty file-system scope no longer reached",
         [](Manifests& m) { std::erase(find(m, "fs").default_set->permissions, "deny-default"); },
         "missing global scope of fs"},
        {"a deny permission in a default set",
         [](Manifests& m) { find(m, "shell").default_set->permissions.push_back("deny-execute"); },
         "unexpected denied key shell|execute"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The manifests are rebuilt for every case so that one alteration does not carry into the
        // next.
        Manifests manifests = build_manifests();
        c.alter(manifests);
        auto differences = capability::capability_differences(resolved_from(manifests));
        EXPECT_NE(std::find(differences.begin(), differences.end(), c.difference), differences.end())
            << "got: " << testing::PrintToString(differences);
    }
}

// Each alteration makes compose return an error, and the message must contain the given part. A
// set listing itself is reported as a cycle; a permission holding both commands and a scope is
// rejected.
TEST(CapabilityResolved, UnresolvableReferencesAreErrors) {
    struct Case {
        std::string_view name;
        std::function<void(Manifests&)> alter;
        std::string_view message_part;
    };
    const Case cases[] = {
        {"misspelt member", [](Manifests& m) { find(m, "fs").default_set->permissions.push_back("read-al"); },
         "unknown permission or set in reference fs:read-al"},
        {"missing manifest", [](Manifests& m) { std::erase_if(m, [](auto& p) { return p.first == "core:tray"; }); },
         "unknown manifest in reference core:tray:default"},
        {"sets in a cycle",
         [](Manifests& m) { find(m, "fs").permission_sets.at("deny-default").permissions.push_back("deny-default"); },
         "cycle at fs:deny-default"},
        {"commands with a scope",
         [](Manifests& m) {
             find(m, "shell").permissions.at("allow-open").scope_allow = std::vector<nlohmann::json>{"x"};
         },
         "shell:allow-open carries both commands and a scope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Manifests manifests = build_manifests();
        c.alter(manifests);
        auto r = capability::compose(manifests, capability::main_capability());
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find(c.message_part), std::string::npos) << r.error().message;
    }
}

// At start-up an unresolvable capability ends the process like every other start-up failure.
TEST(CapabilityResolvedDeathTest, UnresolvableCapabilityIsFatal) {
    // The threadsafe style re-executes the test binary for the death test instead of only forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Manifests manifests = build_manifests();
    find(manifests, "dialog").default_set->permissions.push_back("allow-opn");
    // The process must exit with code 101, and its stderr must match the given text, which
    // EXPECT_EXIT treats as a regular expression.
    EXPECT_EXIT(resolve_capability(manifests), testing::ExitedWithCode(101),
                "failed to resolve the capability set: unknown permission or set in reference dialog:allow-opn");
}

}  // namespace
}  // namespace kivo::context
