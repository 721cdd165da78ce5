// The access check that the command channel runs before any extension sees a call.
#include <gtest/gtest.h>

#include "context/capability/expected_table.hpp"
#include "context/capability_set.hpp"

namespace kivo::context {
namespace {

using framework::CallerOrigin;
using framework::CapabilitySet;

// The set is built on the first call and kept in a function-local static, so every test in this
// file checks against one shared instance; C++ makes that first initialisation thread-safe.
const CapabilitySet& capability_set() {
    static const CapabilitySet set = build_capability_set();
    return set;
}

const CallerOrigin hub{true, "kivo://localhost"};
const CallerOrigin remote{false, "https://example.com"};

// Each pair must pass for window and webview "main" from the hub, and every grant it returns must
// name "main" as its first window.
TEST(CapabilityCheck, HubCallsThePagesNeedAreAllowed) {
    const std::pair<std::string_view, std::string_view> allowed[] = {
        {"dialog", "open"},
        {"shell", "open"},
        {"event", "listen"},
        {"window", "title"},
        // passes the check; the file system then rejects it as an unknown command
        {"fs", "scope-app-index"}};
    for (const auto& [extension, command] : allowed) {
        // The arguments are extension, command, window label, webview label and origin; a refusal
        // is an empty result, and a pass holds pointers to the grants that allowed the key.
        auto grants = capability_set().check(extension, command, "main", "main", hub);
        ASSERT_TRUE(grants) << extension << "|" << command;
        EXPECT_FALSE(grants->empty());
        // `at(0)` throws on a grant with no windows, which gtest reports as a test failure instead
        // of reading past the end.
        for (const auto* g : *grants) EXPECT_EQ(g->windows.at(0).text(), "main");
    }
}

TEST(CapabilityCheck, UngrantedCommandsAreRefusedWithTheNotAllowedText) {
    struct Case {
        std::string_view extension, command, text;
    };
    const Case cases[] = {
        {"window", "set_title", "Command window|set_title not allowed by ACL"},
        {"fs", "write_file", "Command fs|write_file not allowed by ACL"},
        {"shell", "execute", "Command shell|execute not allowed by ACL"},
        {"window-state", "save_window_state", "Command window-state|save_window_state not allowed by ACL"},
        {"log", "log", "Command log|log not allowed by ACL"},
        {"core", "title", "Command core|title not allowed by ACL"},
        {"nonexistent", "open", "Command nonexistent|open not allowed by ACL"},
        {"dialog", "", "Command dialog| not allowed by ACL"},
    };
    // Each case is checked twice: the check must refuse it, and the refusal text built from the
    // key must match `c.text`.
    for (const Case& c : cases) {
        EXPECT_FALSE(capability_set().check(c.extension, c.command, "main", "main", hub)) << c.text;
        framework::CommandKey key{std::string(c.extension), std::string(c.command)};
        // `written()` joins extension and command with "|", so an empty command still gives
        // "dialog|" followed by a space and the rest of the text.
        EXPECT_EQ(framework::not_allowed_text(key.written()), c.text);
    }
}

// Every key the expected table allows is refused once the local flag is false, whatever the URL,
// including "null" and the empty string.
TEST(CapabilityCheck, RemoteOriginIsRefusedForEveryKey) {
    const CallerOrigin remotes[] = {remote, {false, "kivo://localhost"}, {false, "null"}, {false, ""}};
    for (const auto& key : capability::expected_allowed_keys())
        for (const CallerOrigin& origin : remotes)
            EXPECT_FALSE(capability_set().check(key.extension, key.command, "main", "main", origin))
                << key.extension << "|" << key.command << " from " << origin.url;
}

// The window label must equal "main" exactly: a different case, a prefix, a suffix, the empty
// label and "*" are all refused for every allowed key.
TEST(CapabilityCheck, WindowsOtherThanMainAreRefused) {
    for (std::string_view label : {"other", "Main", "main2", "mai", "", "*"})
        for (const auto& key : capability::expected_allowed_keys())
            EXPECT_FALSE(capability_set().check(key.extension, key.command, label, "main", hub))
                << key.extension << "|" << key.command << " in " << label;
}

// dialog open holds two identical grants, dialog ask one: callers must not be able to tell them apart.
TEST(CapabilityCheck, DoubleGrantKeyDecidesLikeASingleOne) {
    const CallerOrigin origins[] = {hub, remote};
    for (std::string_view label : {"main", "other"})
        for (const CallerOrigin& origin : origins) {
            // Only whether a result exists is compared, for both labels and both origins, so a key
            // held by two grants passes or fails exactly when a single-grant key does.
            auto single = capability_set().check("dialog", "ask", label, "main", origin);
            auto doubled = capability_set().check("dialog", "open", label, "main", origin);
            EXPECT_EQ(single.has_value(), doubled.has_value()) << label << " " << origin.url;
        }
    // The grant count stays visible to code that reads the result: shell open from main and the
    // hub carries two grants.
    auto doubled = capability_set().check("shell", "open", "main", "main", hub);
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->size(), 2u);
}

TEST(CapabilityCheck, WebviewLabelPlaysNoPart) {
    // The webview label varies while the window label stays "main", and the check passes every
    // time.
    for (std::string_view webview : {"main", "other", ""})
        EXPECT_TRUE(capability_set().check("event", "listen", "main", webview, hub)) << webview;
}

// The shell's own bare-named commands go to its dispatcher without a lookup.
TEST(CapabilityCheck, ApplicationCommandsAreNotChecked) { EXPECT_FALSE(capability_set().resolved.has_app_manifest); }

}  // namespace
}  // namespace kivo::context
