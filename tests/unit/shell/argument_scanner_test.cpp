/*
 * Tests the JSON argument scanner and the byte-array decoding in PageArgs that builds on it. The
 * scanner must accept exactly what nlohmann::json::accept accepts, both on a fixed list of texts
 * and on randomly mutated samples. Further tests check the 128-level nesting limit, exact-key
 * member lookup where the last repeat wins, and string-token decoding. The ByteArrayDecoding cases
 * and the rules tests pass a data member through take_bytes and compare the bytes, or the exact
 * error text with its command and argument prefix.
 */
#include "framework/text/argument_scanner.hpp"

#include <gtest/gtest.h>

#include <random>

#include <nlohmann/json.hpp>

#include "framework/commands/invoke.hpp"
#include "shell/page_args.hpp"

namespace kivo::shell {
namespace {

using framework::decode_string_token;
using framework::scan_arguments;

// The scanner is a second JSON reader beside nlohmann's, so the two must agree on what is JSON.
TEST(ArgumentScanner, AcceptsExactlyWhatTheJsonReaderAccepts) {
    // Valid texts come first, including a repeated key and escaped or raw multi-byte UTF-8.
    // Invalid ones cover bad punctuation, number forms, literals, escapes, lone surrogates,
    // control bytes, bad UTF-8, comments and trailing text. The last row puts the same kinds of
    // errors inside a data member.
    const char* texts[] = {
        "{}", "[]", "1", "-0", "0.5e-3", "1E+2", "\"\"", "true", "null", " {\"a\" : [1, {\"b\": null}] } \r\n\t",
        "{\"a\":1,\"a\":2}", "\"\\u00e9\\ud83d\\ude00\\/\\b\\f\\n\\r\\t\\\"\\\\\"", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"",
        "", " ", "{", "}", "[1,]", "[,1]", "{\"a\":1,}", "{,}", "{\"a\"}", "{\"a\" 1}", "{1:2}", "[1 2]", "01", "1.",
        ".5", "-", "+1", "1e", "1e+", "0x10", "tru", "nul", "True", "NaN", "Infinity", "[1]x", "{} {}", "\"a",
        "\"\\x\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\t\"", "\"\x01\"",
        "\"\xc3\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xff\"", "[1]\x00", "/*c*/1", "'a'",
        "{\"data\":[1,2,300]}", "{\"data\":[1,2,]}", "{\"data\":[1 2]}", "{\"data\":[01]}", "{\"data\":[1.]}",
        "{\"data\":[-]}", "{\"data\":[1,\"x\",[2,{}]]}", "{\"data\":[1,\"x\",[2,{]]}", "{\"data\":[", "{\"data\":[5",
    };
    for (const char* text : texts) {
        std::string_view view(text);
        bool expected = nlohmann::json::accept(view);
        // "data" is given as the scanner's key, so the texts that contain a data array are checked
        // along the path that looks up that member.
        EXPECT_EQ(scan_arguments(view, "data").has_value(), expected) << "text: " << text;
    }
}

TEST(ArgumentScanner, AgreesWithTheJsonReaderOnMutatedText) {
    const std::string samples[] = {
        R"({"path":"out/a b.bin","data":[0,1,2,255,10,0],"x":{"y":[true,false,null,-1.5e3,"\u00e9"]}})",
        R"({"folders":[{"id":"k1","watch_path":"/tmp/a","tool_slug":"compress-pdf","output_subfolder":"p","active":true}]})",
        R"({"tool":"pdf-to-jpg","settings":{"b":[1,2,{"c":"\"q\""}],"a":0.25}})",
    };
    const std::string palette = "{}[],:\"\\ 0123456789-+.eEtrufalsn\x01\xc3\xa9\xff";
    // A fixed seed makes the mutated texts the same on every run, so a failure can be reproduced.
    std::mt19937 rng(20241216);
    int compared = 0;
    for (int round = 0; round < 30000; ++round) {
        std::string text = samples[round % 3];
        int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            // at can equal the text's size, so an insert can land at the end. Erase and replace
            // are skipped at that position because it holds no character.
            std::size_t at = rng() % (text.size() + 1);
            char c = palette[rng() % palette.size()];
            switch (rng() % 3) {
                case 0: text.insert(at, 1, c); break;
                case 1: if (at < text.size()) text.erase(at, 1); break;
                default: if (at < text.size()) text[at] = c; break;
            }
        }
        bool expected = nlohmann::json::accept(text);
        bool got = scan_arguments(text, "data").has_value();
        // ASSERT stops at the first disagreement and prints the text that caused it.
        ASSERT_EQ(got, expected) << "text: " << text;
        ++compared;
    }
    // The counter confirms that all 30000 rounds ran and none was skipped.
    EXPECT_EQ(compared, 30000);
}

TEST(ArgumentScanner, NestingStopsAt128Levels) {
    // Builds levels nested arrays, so nested(2) is "[[]]".
    auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    EXPECT_TRUE(scan_arguments(nested(128)).has_value());
    auto deep = scan_arguments(nested(129));
    ASSERT_FALSE(deep.has_value());
    EXPECT_TRUE(deep.error().starts_with("recursion limit exceeded")) << deep.error();
    // Inside the argument object, whose own level counts.
    EXPECT_TRUE(scan_arguments("{\"s\":" + nested(127) + "}").has_value());
    EXPECT_FALSE(scan_arguments("{\"s\":" + nested(128) + "}").has_value());
    // A million levels are refused, not followed down the stack.
    EXPECT_FALSE(scan_arguments(nested(1'000'000)).has_value());
}

TEST(ArgumentScanner, MembersAreFoundByExactKeyAndTheLastRepeatWins) {
    auto scanned = scan_arguments(R"({ "tool" : "a", "Tool": "b", "t\u006fol": "c" , "x":[1,{"tool":2}]})");
    ASSERT_TRUE(scanned.has_value());
    ASSERT_NE(scanned->find("tool"), nullptr);
    // value holds the member's JSON text, quotes included, not the decoded string.
    EXPECT_EQ(scanned->find("tool")->value, "\"c\"");
    EXPECT_EQ(scanned->find("Tool")->value, "\"b\"");
    EXPECT_EQ(scanned->find("x")->value, "[1,{\"tool\":2}]");
    EXPECT_EQ(scanned->find("missing"), nullptr);
    // Escapes are turned into UTF-8 bytes, and the surrogate pair becomes a single four-byte
    // character.
    EXPECT_EQ(decode_string_token(R"("a\"b\u00e9\ud83d\ude00")"), "a\"b\xc3\xa9\xf0\x9f\x98\x80");
}

// One input for data: the expected bytes, or, when bytes is empty, the error text that must follow
// the argument prefix.
struct ByteCase {
    const char* data;
    std::optional<std::string> bytes;  // nothing: `error` is the answer
    const char* error = "";
};

// Test names show the case's text rather than its bytes.
void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.data; }

class ByteArrayDecoding : public ::testing::TestWithParam<ByteCase> {};

TEST_P(ByteArrayDecoding, GivesTheBytesOrTheReadersText) {
    const ByteCase& c = GetParam();
    // data is placed after a valid path member, so the only thing that can fail is decoding data.
    std::string body = std::string(R"({"path":"p","data":)") + c.data + "}";
    const auto invoke_body = framework::InvokeBody::json(body);
    PageArgs args("save_batch_output", invoke_body, "data");
    auto bytes = args.take_bytes("data");
    if (c.bytes) {
        ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
        EXPECT_EQ(*bytes, *c.bytes);
    } else {
        ASSERT_FALSE(bytes.has_value());
        // Every error starts with a prefix naming the argument and the command.
        EXPECT_EQ(bytes.error().message, std::string("invalid args `data` for command `save_batch_output`: ") + c.error);
    }
}

// A number written with a fraction or exponent counts as a float even when its value is whole
// ("1e2" becomes 100.0), and so does "-0". An integer too large for 64 bits is also reported as a
// float. 18446744073709551615 fits in 64 bits unsigned, so it is reported as an integer value out
// of range rather than as a wrong type.
INSTANTIATE_TEST_SUITE_P(
    Cases, ByteArrayDecoding,
    ::testing::Values(
        ByteCase{"[]", std::string()}, ByteCase{" [ ] ", std::string()},
        ByteCase{"[0,255, 7 ,\n1\t]", std::string("\x00\xff\x07\x01", 4)},
        ByteCase{"[256]", {}, "invalid value: integer `256`, expected u8"},
        ByteCase{"[1,2,-1]", {}, "invalid value: integer `-1`, expected u8"},
        ByteCase{"[1.5]", {}, "invalid type: floating point `1.5`, expected u8"},
        ByteCase{"[1e2]", {}, "invalid type: floating point `100.0`, expected u8"},
        ByteCase{"[1.0]", {}, "invalid type: floating point `1.0`, expected u8"},
        ByteCase{"[-0]", {}, "invalid type: floating point `-0.0`, expected u8"},
        ByteCase{"[99999999999999999999999]", {}, "invalid type: floating point `99999999999999991611392.0`, expected u8"},
        ByteCase{"[18446744073709551615]", {}, "invalid value: integer `18446744073709551615`, expected u8"},
        ByteCase{"[\"a\"]", {}, "invalid type: string \"a\", expected u8"},
        ByteCase{"[true]", {}, "invalid type: boolean `true`, expected u8"},
        ByteCase{"[null]", {}, "invalid type: null, expected u8"},
        ByteCase{"[[1]]", {}, "invalid type: sequence, expected u8"},
        ByteCase{"[{}]", {}, "invalid type: map, expected u8"},
        // Decoding stops at the first bad element.
        ByteCase{"[1, 300, -1, \"x\"]", {}, "invalid value: integer `300`, expected u8"},
        // A typed array that a page serialised as an object.
        ByteCase{R"({"0":1,"1":2})", {}, "invalid type: map, expected a sequence"},
        ByteCase{"\"AAEC\"", {}, "invalid type: string \"AAEC\", expected a sequence"},
        ByteCase{"null", {}, "invalid type: null, expected a sequence"},
        ByteCase{"12", {}, "invalid type: integer `12`, expected a sequence"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The last data member is the one decoded. Here [65] replaces [300] and gives the single byte 'A'.
TEST(ByteArrayDecodingRules, RepeatedKeysAndSyntaxAfterABadElement) {
    auto take = [](std::string body) {
        const auto invoke_body = framework::InvokeBody::json(std::move(body));
        PageArgs args("save_batch_output", invoke_body, "data");
        auto bytes = args.take_bytes("data");
        return bytes ? "bytes:" + *bytes : bytes.error().message;
    };
    EXPECT_EQ(take(R"({"data":[300],"data":[65]})"), "bytes:A");
    EXPECT_EQ(take(R"({"data":[65],"data":{"0":65}})"),
              "invalid args `data` for command `save_batch_output`: invalid type: map, expected a sequence");
    // The whole text must be JSON even past the element that ends decoding.
    EXPECT_EQ(take(R"({"data":[300,1,]})"),
              "invalid args `data` for command `save_batch_output`: the arguments are not valid JSON: "
              "expected value at line 1 column 16");
}

TEST(ByteArrayDecodingRules, AMillionBytesRoundTrip) {
    std::mt19937 rng(7);
    std::string expected, body = R"({"path":"p","data":[)";
    // Every 97th separator gets spaces around it, so whitespace between elements is tested across
    // the whole million elements.
    for (int k = 0; k < 1'000'000; ++k) {
        auto b = static_cast<unsigned char>(rng());
        expected += static_cast<char>(b);
        if (k) body += k % 97 == 0 ? " , " : ",";
        body += std::to_string(b);
    }
    body += "]}";
    const auto invoke_body = framework::InvokeBody::json(body);
    PageArgs args("save_batch_output", invoke_body, "data");
    auto bytes = args.take_bytes("data");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, expected);
}

}  // namespace
}  // namespace kivo::shell
