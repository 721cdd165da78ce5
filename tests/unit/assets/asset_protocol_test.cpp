#include "framework/answers/asset_protocol.hpp"

#include <gtest/gtest.h>

namespace kivo::framework {
namespace {

// The whole path is one percent-encoded component. %2F decodes to a slash in either hex case, %25
// decodes once to a literal percent, and a query or fragment is dropped.
TEST(AssetProtocol, PathFromUrl) {
    const std::pair<const char*, const char*> good[] = {
        {"asset://localhost/%2Fhome%2Fu%2Fa%20b.pdf", "/home/u/a b.pdf"},
        {"asset://localhost/%2Ftmp%2F%E2%82%AC%20%25.txt", "/tmp/\xE2\x82\xAC %.txt"},
        {"asset://localhost/%2ftmp%2fx", "/tmp/x"},
        {"asset://localhost/%2Ftmp%2Fvideo.mp4?t=1", "/tmp/video.mp4"},
        {"asset://localhost/%2Ftmp%2Fpage.html#part", "/tmp/page.html"},
        {"asset://localhost/relative.txt", "relative.txt"},
    };
    for (const auto& [url, path] : good) {
        const auto decoded = asset_path_from_url(url);
        ASSERT_TRUE(decoded.has_value()) << url;
        EXPECT_EQ(*decoded, path) << url;
    }
    const char* bad[] = {
        "asset://localhost/%2Ftmp%2",  "asset://localhost/%2Ftmp%zz", "asset://localhost/%2Ftmp%00x",
        "asset://localhost/",          "asset://localhost",           "asset://otherhost/%2Ftmp",
        "kivo://localhost/%2Ftmp",     "",
    };
    for (const char* url : bad) {
        const auto decoded = asset_path_from_url(url);
        ASSERT_FALSE(decoded.has_value()) << url;
        EXPECT_EQ(decoded.error().code, "url") << url;
    }
}

TEST(AssetProtocol, ByteRanges) {
    struct Case {
        std::optional<std::string_view> header;
        std::uint64_t size;
        int status;
        std::uint64_t start;
        std::uint64_t length;
        const char* content_range;
    };
    const Case cases[] = {
        {std::nullopt, 100, 200, 0, 100, ""},
        {"", 100, 200, 0, 100, ""},
        {"bytes=0-9", 100, 206, 0, 10, "bytes 0-9/100"},
        {"bytes=0-0", 100, 206, 0, 1, "bytes 0-0/100"},
        {"bytes=90-", 100, 206, 90, 10, "bytes 90-99/100"},
        {"bytes=-10", 100, 206, 90, 10, "bytes 90-99/100"},
        {"bytes=-500", 100, 206, 0, 100, "bytes 0-99/100"},
        {"bytes=50-500", 100, 206, 50, 50, "bytes 50-99/100"},
        {" bytes= 10 - 19 ", 100, 206, 10, 10, "bytes 10-19/100"},
        {"bytes=0-99999999999999999999999", 100, 206, 0, 100, "bytes 0-99/100"},
        {"bytes=100-", 100, 416, 0, 0, "bytes */100"},
        {"bytes=100-200", 100, 416, 0, 0, "bytes */100"},
        {"bytes=99999999999999999999999-", 100, 416, 0, 0, "bytes */100"},
        {"bytes=-0", 100, 416, 0, 0, "bytes */100"},
        {"bytes=0-", 0, 416, 0, 0, "bytes */0"},
        {"bytes=-5", 0, 416, 0, 0, "bytes */0"},
        // Several ranges, and headers that do not parse, get the whole file.
        {"bytes=0-1,5-6", 100, 200, 0, 100, ""},
        {"items=0-1", 100, 200, 0, 100, ""},
        {"bytes=5-1", 100, 200, 0, 100, ""},
        {"bytes=a-b", 100, 200, 0, 100, ""},
        {"bytes=-", 100, 200, 0, 100, ""},
        {"bytes=5", 100, 200, 0, 100, ""},
        {"bytes=+1-2", 100, 200, 0, 100, ""},
    };
    for (const Case& c : cases) {
        const ByteRangePlan plan = plan_byte_range(c.header, c.size);
        // "(none)" labels the absent-header case in failure output, keeping it apart from the
        // empty header, which has the same outcome.
        const std::string shown = c.header ? std::string(*c.header) : "(none)";
        EXPECT_EQ(plan.status, c.status) << shown;
        EXPECT_EQ(plan.start, c.start) << shown;
        EXPECT_EQ(plan.length, c.length) << shown;
        EXPECT_EQ(plan.content_range, c.content_range) << shown;
    }
}

}  // namespace
}  // namespace kivo::framework
