#include "framework/utf8_text.hpp"

#include <gtest/gtest.h>

namespace kivo::framework {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"caf\xE9!", "caf" + r + "!"},
        {"\xC0\xAF", r + r},                        // overlong form
        {"\xED\xA0\x80", r + r + r},                // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},        // past U+10FFFF
        {"\xE2\x82", r},                            // cut short at the end
        {"\xE2\x82x", r + "x"},                     // cut short before ASCII
        {"\xF0\x9F\x98", r},
        {"\x80\x80", r + r},                        // stray continuation bytes
        {"\xFF\xFE", r + r},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(std::string_view(in)), out) << in;
}

}  // namespace
}  // namespace kivo::framework
