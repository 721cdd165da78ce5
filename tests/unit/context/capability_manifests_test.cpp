// The permission manifests: their counts, naming rule and the file system's grouped, scope and
// directory permissions.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "context/capability_set.hpp"

namespace kivo::context {
namespace {

using framework::Manifest;

// The manifests are built once and shared, as name–manifest pairs in build order, which the counts
// test relies on.
const std::vector<std::pair<std::string, Manifest>>& manifests() {
    static const auto m = build_manifests();
    return m;
}

// Linear search by name. On a miss it records a non-fatal failure and returns a static
// default-constructed Manifest, so the calling test keeps running.
const Manifest& manifest(std::string_view name) {
    for (const auto& [n, m] : manifests())
        if (n == name) return m;
    ADD_FAILURE() << "no manifest " << name;
    static const Manifest empty;
    return empty;
}

// Gathers every name in any permission's allow or deny list, with duplicates collapsed by the set.
// For fs this also gathers the two scope identifiers that appear in command lists.
std::set<std::string> commands_named(const Manifest& m) {
    std::set<std::string> out;
    for (const auto& [id, p] : m.permissions) {
        out.insert(p.commands_allow.begin(), p.commands_allow.end());
        out.insert(p.commands_deny.begin(), p.commands_deny.end());
    }
    return out;
}

// Each scope entry must be a JSON object with exactly one key. `at("path")` throws when that key
// is missing, and gtest counts the throw as a failure.
std::vector<std::string> paths(const std::vector<nlohmann::json>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        EXPECT_TRUE(e.is_object() && e.size() == 1) << e.dump();
        out.push_back(e.at("path").get<std::string>());
    }
    return out;
}

// Permissions count allow and deny entries together, so most manifests hold twice their command
// count (core:app: 28 = 2 × 14). "core" has no permissions of its own; its default set names the
// nine other core default sets.
TEST(CapabilityManifests, CountsPerManifestInBuildOrder) {
    struct Row {
        std::string_view name;
        size_t permissions, commands, sets, default_members;
    };
    const Row rows[] = {{"core", 0, 0, 0, 9},
                        {"core:app", 28, 14, 0, 7},
                        {"core:event", 8, 4, 0, 4},
                        {"core:image", 10, 5, 0, 5},
                        {"core:menu", 44, 22, 0, 22},
                        {"core:path", 16, 8, 0, 8},
                        {"core:resources", 2, 1, 0, 1},
                        {"core:tray", 22, 11, 0, 11},
                        {"core:webview", 36, 18, 0, 4},
                        {"core:window", 152, 76, 0, 26},
                        {"dialog", 10, 5, 0, 5},
                        // 25 commands and the two scope identifiers that sit in command lists
                        {"fs", 136, 27, 151, 3},
                        {"log", 2, 1, 0, 1},
                        {"notification", 32, 16, 0, 16},
                        {"shell", 10, 5, 0, 1},
                        {"window-state", 6, 3, 0, 3}};
    // The size is asserted first so that `rows[i]` and `manifests()[i]` stay in range in the loop.
    ASSERT_EQ(manifests().size(), std::size(rows));
    size_t permissions = 0, sets = 0;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& [name, m] = manifests()[i];
        SCOPED_TRACE(name);
        EXPECT_EQ(name, rows[i].name);
        EXPECT_EQ(m.permissions.size(), rows[i].permissions);
        EXPECT_EQ(commands_named(m).size(), rows[i].commands);
        EXPECT_EQ(m.permission_sets.size(), rows[i].sets);
        // Asserted, not merely expected, because the next three lines dereference the default set.
        ASSERT_TRUE(m.default_set);
        EXPECT_EQ(m.default_set->identifier, "default");
        EXPECT_EQ(m.default_set->description, "");
        EXPECT_EQ(m.default_set->permissions.size(), rows[i].default_members);
        EXPECT_FALSE(m.global_scope_schema);
        permissions += m.permissions.size();
        sets += m.permission_sets.size();
    }
    // The column sums. All 151 sets belong to fs, since every other row has 0 sets.
    EXPECT_EQ(permissions, 514u);
    EXPECT_EQ(sets, 151u);
}

// A command's underscores become dashes in the permission name, so read_text_file needs
// allow-read-text-file and deny-read-text-file. The allow permission must list the command first
// but may list more, as fs's grouped allow-write-file does; the deny permission must list exactly
// that one command.
TEST(CapabilityManifests, EveryCommandHasAnAllowAndADenyPermissionNamedAfterIt) {
    for (const auto& [name, m] : manifests()) {
        SCOPED_TRACE(name);
        for (const std::string& command : commands_named(m)) {
            if (command.starts_with("scope-")) continue;  // fs: a scope identifier, not a command
            std::string dashed = command;
            std::replace(dashed.begin(), dashed.end(), '_', '-');
            auto allow = m.permissions.find("allow-" + dashed);
            auto deny = m.permissions.find("deny-" + dashed);
            ASSERT_NE(allow, m.permissions.end()) << command;
            ASSERT_NE(deny, m.permissions.end()) << command;
            EXPECT_EQ(allow->second.commands_allow.front(), command);
            EXPECT_TRUE(allow->second.commands_deny.empty());
            EXPECT_EQ(deny->second.commands_deny, std::vector<std::string>{command});
            EXPECT_TRUE(deny->second.commands_allow.empty());
        }
        // Every permission is keyed by its own identifier and has no description, deny scope,
        // platform list or version. Outside fs, each permission carries no allow scope and names
        // exactly one command.
        for (const auto& [id, p] : m.permissions) {
            EXPECT_EQ(id, p.identifier);
            EXPECT_FALSE(p.description || p.scope_deny || p.platforms || p.version) << id;
            if (name != "fs") {
                EXPECT_FALSE(p.scope_allow) << id;
                EXPECT_EQ(p.commands_allow.size() + p.commands_deny.size(), 1u) << id;
            }
        }
        for (const auto& [id, s] : m.permission_sets) EXPECT_EQ(s.description, "") << id;
    }
}

// A misspelt member would only surface when some capability references its set.
TEST(CapabilityManifests, EverySetMemberNamesAnExistingPermissionOrSet) {
    // A member containing a colon is split at the last colon, so "core:path:default" looks up id
    // "default" in manifest "core:path". A member without a colon is looked up in the current
    // manifest. "default" only needs a default set to exist; any other id must be a permission or
    // a set. An unknown manifest name gives false.
    auto exists = [](std::string_view member, std::string_view current) {
        std::string_view manifest_name = current, id = member;
        if (auto colon = member.rfind(':'); colon != std::string_view::npos) {
            manifest_name = member.substr(0, colon);
            id = member.substr(colon + 1);
        }
        for (const auto& [n, m] : manifests()) {
            if (n != manifest_name) continue;
            if (id == "default") return m.default_set.has_value();
            return m.permissions.contains(id) || m.permission_sets.contains(id);
        }
        return false;
    };
    for (const auto& [name, m] : manifests()) {
        // This dereferences the default set without a check; the counts test asserts that every
        // manifest has one.
        for (const std::string& member : m.default_set->permissions)
            EXPECT_TRUE(exists(member, name)) << name << " default: " << member;
        for (const auto& [id, s] : m.permission_sets)
            for (const std::string& member : s.permissions)
                EXPECT_TRUE(exists(member, name)) << name << " " << id << ": " << member;
    }
}

// The vectors are compared whole, so the members' order is checked as well as their presence.
TEST(CapabilityManifests, DefaultSetsInTheirOrder) {
    EXPECT_EQ(manifest("core").default_set->permissions,
              (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                        "core:webview:default", "core:app:default", "core:image:default",
                                        "core:resources:default", "core:menu:default", "core:tray:default"}));
    EXPECT_EQ(manifest("core:app").default_set->permissions,
              (std::vector<std::string>{"allow-version", "allow-name", "allow-framework-version", "allow-identifier",
                                        "allow-bundle-type", "allow-register-listener", "allow-remove-listener"}));
    EXPECT_EQ(manifest("dialog").default_set->permissions,
              (std::vector<std::string>{"allow-ask", "allow-confirm", "allow-message", "allow-save", "allow-open"}));
    EXPECT_EQ(
        manifest("fs").default_set->permissions,
        (std::vector<std::string>{"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}));
    EXPECT_EQ(manifest("shell").default_set->permissions, std::vector<std::string>{"allow-open"});
    EXPECT_EQ(manifest("window-state").default_set->permissions,
              (std::vector<std::string>{"allow-filename", "allow-restore-state", "allow-save-window-state"}));
}

// Counts window commands whose names begin with "set_" (36 of them) and requires that none of
// their allow permissions sit in the window default set.
TEST(CapabilityManifests, WindowGroupHas36SettersOutsideItsDefaultSet) {
    const Manifest& w = manifest("core:window");
    std::set<std::string> in_default;
    for (const std::string& member : w.default_set->permissions) in_default.insert(member);
    size_t setters = 0;
    for (const std::string& command : commands_named(w)) {
        std::string dashed = command;
        std::replace(dashed.begin(), dashed.end(), '_', '-');
        if (command.starts_with("set_")) {
            ++setters;
            EXPECT_FALSE(in_default.contains("allow-" + dashed)) << command;
        }
    }
    EXPECT_EQ(setters, 36u);
    // Nothing that changes a window is granted, bar toggling maximize.
    EXPECT_TRUE(in_default.contains("allow-internal-toggle-maximize"));
    // The public toggle-maximize and close permissions stay outside the default set, while the
    // internal toggle is in it.
    EXPECT_FALSE(in_default.contains("allow-toggle-maximize"));
    EXPECT_FALSE(in_default.contains("allow-close"));
}

// Grouped fs permissions must list their commands in exactly this order and deny nothing. The last
// three rows are permissions with no commands at all.
TEST(CapabilityManifests, FileSystemGroupedPermissions) {
    const Manifest& fs = manifest("fs");
    using V = std::vector<std::string>;
    struct Row {
        std::string_view id;
        V commands;
    };
    const Row rows[] = {
        {"allow-read-text-file-lines", {"read_text_file_lines", "read_text_file_lines_next"}},
        {"allow-write-file", {"write_file", "open", "write"}},
        {"allow-read-file", {"read_file"}},
        {"read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"}},
        {"read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}},
        {"write-all",
         {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
          "write_text_file"}},
        {"create-app-specific-dirs", {"mkdir", "scope-app-index"}},
        {"read-app-specific-dirs-recursive",
         {"read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "exists",
          "scope-app-recursive"}},
        {"scope", {}},
        {"deny-webview-data-linux", {}},
        {"deny-webview-data-windows", {}},
    };
    for (const Row& r : rows) {
        auto p = fs.permissions.find(r.id);
        ASSERT_NE(p, fs.permissions.end()) << r.id;
        EXPECT_EQ(p->second.commands_allow, r.commands) << r.id;
        EXPECT_TRUE(p->second.commands_deny.empty()) << r.id;
    }
    // For read-all and read-files only the number of listed commands is checked, not the names.
    EXPECT_EQ(fs.permissions.at("read-all").commands_allow.size(), 14u);
    EXPECT_EQ(fs.permissions.at("read-files").commands_allow.size(), 11u);
    V write_files = fs.permissions.at("write-all").commands_allow;
    write_files.erase(write_files.begin());  // mkdir
    // write-files must equal write-all with only its first entry removed, in the same order.
    EXPECT_EQ(fs.permissions.at("write-files").commands_allow, write_files);
    // These three permissions carry no commands, no allow scope and no platform list.
    for (std::string_view id : {"deny-webview-data-linux", "deny-webview-data-windows", "scope"}) {
        const auto& p = fs.permissions.at(std::string(id));
        EXPECT_FALSE(p.scope_allow || p.platforms) << id;
    }
}

// Each scope permission lists its path entries in this order and names no commands. The "-index"
// variants list only the directories themselves, with no pattern below them.
TEST(CapabilityManifests, FileSystemScopePermissions) {
    const Manifest& fs = manifest("fs");
    using V = std::vector<std::string>;
    struct Row {
        std::string_view id;
        V paths;
    };
    const Row rows[] = {
        {"scope-appdata", {"$APPDATA", "$APPDATA/*"}},
        {"scope-appdata-index", {"$APPDATA"}},
        {"scope-appdata-recursive", {"$APPDATA", "$APPDATA/**"}},
        {"scope-home-recursive", {"$HOME", "$HOME/**"}},
        {"scope-video", {"$VIDEO", "$VIDEO/*"}},
        {"scope-app-index", {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}},
        {"scope-app",
         {"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA", "$APPLOCALDATA/*", "$APPCACHE",
          "$APPCACHE/*", "$APPLOG", "$APPLOG/*"}},
    };
    for (const Row& r : rows) {
        auto p = fs.permissions.find(r.id);
        ASSERT_NE(p, fs.permissions.end()) << r.id;
        ASSERT_TRUE(p->second.scope_allow) << r.id;
        EXPECT_EQ(paths(*p->second.scope_allow), r.paths) << r.id;
        EXPECT_TRUE(p->second.commands_allow.empty() && p->second.commands_deny.empty()) << r.id;
    }
    // Every permission that has an allow scope must have an id beginning with "scope-", and there
    // must be exactly 75 of them.
    size_t scoped = 0;
    for (const auto& [id, p] : fs.permissions) {
        if (!p.scope_allow) continue;
        ++scoped;
        EXPECT_TRUE(id.starts_with("scope-")) << id;
    }
    EXPECT_EQ(scoped, 75u);
}

TEST(CapabilityManifests, FileSystemSetsPairAGroupWithADirectoryScope) {
    const Manifest& fs = manifest("fs");
    using V = std::vector<std::string>;
    const std::pair<std::string_view, V> rows[] = {
        {"allow-app-meta", {"read-meta", "scope-app-index"}},
        {"allow-app-meta-recursive", {"read-meta", "scope-app-recursive"}},
        {"allow-download-read", {"read-all", "scope-download"}},
        {"allow-download-read-recursive", {"read-all", "scope-download-recursive"}},
        {"allow-temp-write", {"write-all", "scope-temp"}},
        {"allow-temp-write-recursive", {"write-all", "scope-temp-recursive"}},
        {"deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"}},
    };
    for (const auto& [id, members] : rows) {
        auto s = fs.permission_sets.find(id);
        ASSERT_NE(s, fs.permission_sets.end()) << id;
        EXPECT_EQ(s->second.permissions, members) << id;
    }
    // Every set other than deny-default has exactly two members; the rows above show them as a
    // command group followed by a directory scope.
    for (const auto& [id, s] : fs.permission_sets)
        if (id != "deny-default") {
            EXPECT_EQ(s.permissions.size(), 2u) << id;
        }
}

}  // namespace
}  // namespace kivo::context
