/*
 * Exercises AssetScope, which decides whether an absolute path may be served. Its allow and deny
 * glob lists are fixed at create, and allow_file and allow_directory add paths at run time. Paths
 * are normalised before matching, a deny pattern overrides every allow including runtime ones, and
 * relative paths are refused in every case. Added names are escaped so glob characters in them
 * match literally. An added directory admits itself and its direct entries only.
 */
#include "framework/access/asset_scope.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace kivo::framework;

namespace {

// Builds a scope from the two pattern lists, printing the creation error if there is one.
AssetScope scope(std::vector<std::string> allow, std::vector<std::string> deny = {}) {
    auto s = AssetScope::create(allow, deny);
    EXPECT_TRUE(s) << s.error().message;
    return std::move(*s);
}

}  // namespace

// Under "**" every absolute path is admitted, including "/", "//srv/x" and names containing glob
// characters. An empty or relative path is refused even here.
TEST(AssetScope, EverythingPatternAdmitsAnyAbsolutePathButNoRelativeOne) {
    AssetScope s = scope({"**"});
    for (const char* p : {"/", "/home/u/never dropped.pdf", "/a/b/c/d/e.bin", "/tmp/[x]*?.txt", "//srv/x"}) {
        EXPECT_TRUE(s.is_allowed(p)) << p;
    }
    for (const char* p : {"", "relative.pdf", "a/b", "./a", "../etc/passwd"}) {
        EXPECT_FALSE(s.is_allowed(p)) << p;
    }
}

TEST(AssetScope, EmptyScopeAdmitsNothingAndDenyWins) {
    EXPECT_FALSE(scope({}).is_allowed("/home/u/a.pdf"));

    AssetScope s = scope({"**"}, {"/home/u/secret/**", "**/*.key"});
    EXPECT_TRUE(s.is_allowed("/home/u/a.pdf"));
    EXPECT_FALSE(s.is_allowed("/home/u/secret/a.pdf"));
    EXPECT_FALSE(s.is_allowed("/etc/ssl/server.key"));
    // Normalised before the deny list is consulted.
    EXPECT_FALSE(s.is_allowed("/home/u/public/../secret/a.pdf"));
    EXPECT_FALSE(s.is_allowed("/home/u/./secret//a.pdf"));
    // A dropped path does not lift a denial.
    ASSERT_TRUE(s.allow_file("/home/u/secret/a.pdf"));
    EXPECT_FALSE(s.is_allowed("/home/u/secret/a.pdf"));
}

// An unclosed bracket fails creation whether it appears in the allow list or the deny list.
TEST(AssetScope, BadPatternFailsCreation) {
    std::vector<std::string> bad{"/home/[unclosed"};
    EXPECT_FALSE(AssetScope::create(bad, {}));
    EXPECT_FALSE(AssetScope::create(std::vector<std::string>{"**"}, bad));
}

// Only the normalised file path is admitted: the "./" form matches, while a longer name, a sibling
// or the parent folder does not. allow_file returns false for a relative path.
TEST(AssetScope, DroppedFileAdmitsExactlyThatFile) {
    AssetScope s = scope({});
    ASSERT_TRUE(s.allow_file("/home/u/docs/report.pdf"));
    EXPECT_TRUE(s.is_allowed("/home/u/docs/report.pdf"));
    EXPECT_TRUE(s.is_allowed("/home/u/docs/./report.pdf"));
    EXPECT_FALSE(s.is_allowed("/home/u/docs/report.pdf.bak"));
    EXPECT_FALSE(s.is_allowed("/home/u/docs/other.pdf"));
    EXPECT_FALSE(s.is_allowed("/home/u/docs"));
    EXPECT_FALSE(s.allow_file("docs/report.pdf"));
}

// The trailing slash is dropped, so "/home/u/photos" and "/home/u/photos/" both match. ".." is
// resolved first: "sub/../a.jpg" becomes "photos/a.jpg" and is admitted, while
// "photos/../secret.txt" leaves the folder. "photosX" shows that matching works on whole path
// segments, not on string prefixes.
TEST(AssetScope, DroppedDirectoryAdmitsItselfAndDirectEntriesOnly) {
    AssetScope s = scope({});
    ASSERT_TRUE(s.allow_directory("/home/u/photos/"));
    struct Case {
        const char* path;
        bool allowed;
    } cases[] = {
        {"/home/u/photos", true},
        {"/home/u/photos/", true},
        {"/home/u/photos/a.jpg", true},
        {"/home/u/photos/.hidden", true},
        {"/home/u/photos/sub", true},
        {"/home/u/photos/sub/b.jpg", false},
        {"/home/u/photos/sub/../a.jpg", true},
        {"/home/u/photos/../secret.txt", false},
        {"/home/u/photos/sub/../../secret.txt", false},
        {"/home/u/photosX/a.jpg", false},
        {"/home/u", false},
    };
    for (const auto& c : cases) EXPECT_EQ(s.is_allowed(c.path), c.allowed) << c.path;
    EXPECT_FALSE(s.allow_directory("photos"));
}

TEST(AssetScope, MetacharactersInDroppedNamesAreLiteral) {
    AssetScope s = scope({});
    // Each name below contains glob characters that would widen the match if they were not
    // escaped.
    ASSERT_TRUE(s.allow_directory("/home/u/a[1]*"));
    ASSERT_TRUE(s.allow_file("/home/u/file?.txt"));
    ASSERT_TRUE(s.allow_file("/home/u/back\\slash"));
    struct Case {
        const char* path;
        bool allowed;
    } cases[] = {
        {"/home/u/a[1]*", true},
        {"/home/u/a[1]*/x.pdf", true},
        {"/home/u/a1", false},          // "[1]" is not a class
        {"/home/u/a[1]zzz/x.pdf", false},  // "*" is not a wildcard
        {"/home/u/file?.txt", true},
        {"/home/u/fileA.txt", false},
        {"/home/u/back\\slash", true},
        {"/home/u/backslash", false},
    };
    for (const auto& c : cases) EXPECT_EQ(s.is_allowed(c.path), c.allowed) << c.path;
    // escape puts a backslash before each of [ ] * ? and the backslash itself; other characters
    // pass unchanged.
    EXPECT_EQ(AssetScope::escape("a[1]*?\\b"), "a\\[1\\]\\*\\?\\\\b");
}

TEST(AssetScope, RootDirectoryAdmitsTopLevelEntriesOnly) {
    AssetScope s = scope({});
    // Adding "/" admits the root and its top-level entries, such as "/etc", but nothing deeper.
    ASSERT_TRUE(s.allow_directory("/"));
    EXPECT_TRUE(s.is_allowed("/"));
    EXPECT_TRUE(s.is_allowed("/etc"));
    EXPECT_FALSE(s.is_allowed("/etc/passwd"));
}

// One thread adds 500 files while this one checks the same paths. Checks made during the race may
// go either way and are discarded; after the join every file must be admitted.
TEST(AssetScope, ConcurrentAddsAndChecksAreSafe) {
    AssetScope s = scope({});
    std::thread adder([&] {
        for (int i = 0; i < 500; ++i) (void)s.allow_file("/d/f" + std::to_string(i));
    });
    for (int i = 0; i < 500; ++i) (void)s.is_allowed("/d/f" + std::to_string(i));
    adder.join();
    for (int i = 0; i < 500; ++i) EXPECT_TRUE(s.is_allowed("/d/f" + std::to_string(i)));
}
