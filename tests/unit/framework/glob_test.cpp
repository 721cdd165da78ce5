/*
 * Tests GlobPattern::compile and matches against a table of cases, a set of malformed patterns and
 * two stress inputs. compile returns a value that is false for a refused pattern and otherwise
 * points to a pattern whose matches checks the whole text. The second argument to compile turns on
 * the separator rule: when it is set, '*', '?' and a negated class never match '/', while '**'
 * spans any number of segments, including none.
 */
#include "framework/access/glob.hpp"

#include <string>

#include <gtest/gtest.h>

using kivo::framework::GlobPattern;

TEST(GlobPattern, MatchesByTheSeparatorRule) {
    struct Case {
        const char* pattern;
        const char* text;
        bool literal_separator;
        bool matches;
    } cases[] = {
        {"main", "main", false, true},
        {"main", "main2", false, false},
        {"*", "", false, true},
        {"*", "a/b", false, true},
        {"*", "a/b", true, false},
        {"/d/*", "/d/a", true, true},
        {"/d/*", "/d/a/b", true, false},
        {"/d/**", "/d/a/b", true, true},
        {"/d/**/b", "/d/b", true, true},
        {"/d/**/b", "/d/x/y/b", true, true},
        {"/d/**/b", "/d/x/y/c", true, false},
        {"**/*.key", "/etc/ssl/a.key", true, true},
        {"**/*.key", "/etc/ssl/a.keys", true, false},
        {"?", "/", true, false},
        {"?", "/", false, true},
        {"a?c", "abc", true, true},
        {"[abc]x", "bx", false, true},
        {"[!abc]x", "bx", false, false},
        {"[!abc]x", "dx", false, true},
        {"[a-c]", "b", false, true},
        {"[a-c]", "d", false, false},
        {"[a-]", "-", false, true},
        {"[]]", "]", false, true},
        {"[!/]", "/", true, false},
        {"\\*", "*", false, true},
        {"\\*", "a", false, false},
        {"a\\[1\\]", "a[1]", true, true},
        {"a\\[1\\]", "a1", true, false},
        {"window-*", "window-7", false, true},
        {"**", "anything/at/all", true, true},
    };
    // The ASSERT ends the test at the first pattern that fails to compile, so the rows after it
    // are not checked until it compiles.
    for (const auto& c : cases) {
        auto g = GlobPattern::compile(c.pattern, c.literal_separator);
        ASSERT_TRUE(g) << c.pattern;
        EXPECT_EQ(g->matches(c.text), c.matches) << c.pattern << " vs " << c.text << " sep " << c.literal_separator;
    }
}

TEST(GlobPattern, RefusesMalformedPatterns) {
    // A class with no closing bracket, a trailing backslash and an empty class are all refused,
    // though "[]]" in the table compiles because a ']' right after '[' is taken as a member.
    for (const char* p : {"[abc", "a\\", "[!", "x[]"}) EXPECT_FALSE(GlobPattern::compile(p)) << p;
}

TEST(GlobPattern, HostileStarsStayFast) {
    // Backtracking without memo is exponential here; the test would not finish.
    std::string pattern;
    // Thirty "*a" pairs end in 'b', and the text of 200 'a's has no 'b', so every way of sharing
    // the a's among the stars fails.
    for (int i = 0; i < 30; ++i) pattern += "*a";
    pattern += "b";
    auto g = GlobPattern::compile(pattern);
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->matches(std::string(200, 'a')));
}

TEST(GlobPattern, LongPathsDoNotExhaustTheStack) {
    std::string path(4000, 'x');
    path = "/" + path;
    auto g = GlobPattern::compile(path + "/*", true);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->matches(path + "/file"));
    EXPECT_FALSE(g->matches(path + "/dir/file"));
}
