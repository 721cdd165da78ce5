// Semantic-version texts, as the package information's version is parsed from.
#include <gtest/gtest.h>

#include "framework/runtime/semver.hpp"

namespace kivo::framework {
namespace {

// Each expected value is written with to_string and parsed back, and it must come out equal. The
// fields are major, minor, patch, pre-release and build, in that order.
TEST(SemVer, ParsesItsParts) {
    // The last row holds 2^64-1, the largest major value. One more than that appears among the
    // refused texts below.
    const SemVer cases[] = {
        {1, 0, 3, "", ""},
        {0, 0, 0, "", ""},
        {1, 2, 3, "alpha", ""},
        {1, 2, 3, "alpha.1", ""},
        {1, 2, 3, "0.3.7", ""},
        {1, 2, 3, "x.7.z.92", ""},
        {1, 2, 3, "alpha-1", ""},
        {1, 2, 3, "", "build.5"},
        {1, 2, 3, "", "001"},  // build identifiers may have leading zeros
        {1, 2, 3, "rc.1", "b-c.d"},
        {18446744073709551615ull, 0, 0, "", ""},
    };
    for (const SemVer& expected : cases) {
        const std::string text = expected.to_string();
        auto v = SemVer::parse(text);
        ASSERT_TRUE(v) << text << ": " << v.error().message;
        EXPECT_EQ(*v, expected) << text;
    }
    // This checks the fields directly, so it does not depend on to_string.
    auto v = SemVer::parse("1.0.3");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 1u);
    EXPECT_EQ(v->minor, 0u);
    EXPECT_EQ(v->patch, 3u);
    EXPECT_TRUE(v->pre.empty());
    EXPECT_TRUE(v->build.empty());
}

TEST(SemVer, RefusesMalformedTexts) {
    // Leading zeros are refused in the numeric core and in a numeric pre-release part such as
    // "01". Empty parts, a stray '+', '_', spaces, a 'v' prefix and non-ASCII letters are refused
    // too.
    for (const char* text : {"", "1", "1.2", "1.2.3.4", "1..3", ".1.2", "1.2.", "01.2.3", "1.02.3", "1.2.03",
                             "v1.2.3", " 1.2.3", "1.2.3 ", "-1.2.3", "1.-2.3", "+1.2.3", "1.2.3-", "1.2.3+",
                             "1.2.3-+b", "1.2.3-01", "1.2.3-a..b", "1.2.3-a.", "1.2.3-a_b", "1.2.3+b+c",
                             "1.2.3+b..c", "1.2.3-\xC3\xA9", "18446744073709551616.0.0", "1.2.x"}) {
        auto v = SemVer::parse(text);
        EXPECT_FALSE(v) << '"' << text << '"';
        if (!v) {
            // Every refusal carries the error code "semver".
            EXPECT_EQ(v.error().code, "semver");
        }
    }
}

}  // namespace
}  // namespace kivo::framework
