#include "framework/text/utf8_text.hpp"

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

// The one validator of the stores and the page arguments. Each bad sequence is tried at every
// offset in a run of ASCII, so that the word-at-a-time skip over ASCII meets it at each
// alignment and at the end of the text.
TEST(Utf8Valid, RefusesEveryInvalidSequenceWhereverItStands) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"\xC3\xA9", true},                 // U+00E9
        {"\xE2\x82\xAC", true},             // U+20AC
        {"\xF0\x9F\x98\x80", true},         // U+1F600
        {"\xF4\x8F\xBF\xBF", true},         // U+10FFFF, the last
        {"\xED\x9F\xBF", true},             // U+D7FF, just below the surrogates
        {"\xEE\x80\x80", true},             // U+E000, just above them
        {"\xC0\xAF", false},                 // overlong forms
        {"\xC1\xBF", false},
        {"\xE0\x9F\xBF", false},
        {"\xF0\x8F\xBF\xBF", false},
        {"\xED\xA0\x80", false},             // surrogates
        {"\xED\xBF\xBF", false},
        {"\xF4\x90\x80\x80", false},         // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\x80", false},                     // a stray continuation byte
        {"\xC3", false},                     // cut short
        {"\xE2\x82", false},
        {"\xF0\x9F\x98", false},
        {"\xE2x\xAC", false},                // a non-continuation inside
        {"\xF0\x9F\x98\x80\x80", false},     // one continuation too many
    };
    for (const auto& [sequence, valid] : cases) {
        for (std::size_t before = 0; before <= 17; ++before) {
            for (std::size_t after : {0u, 1u, 9u}) {
                const std::string text = std::string(before, 'a') + sequence + std::string(after, 'z');
                EXPECT_EQ(is_valid_utf8(text), valid) << testing::PrintToString(text);
                // The lossy decoder is built on the same rule: it changes exactly the invalid texts.
                EXPECT_EQ(utf8_lossy(std::string_view(text)) == text, valid) << testing::PrintToString(text);
            }
        }
    }
    EXPECT_TRUE(is_valid_utf8(std::string("a\0b", 3)));  // NUL is a character; JSON refuses it elsewhere
}

}  // namespace
}  // namespace kivo::framework
