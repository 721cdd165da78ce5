/*
 * Exercises the get_tool_settings and save_tool_settings commands through the CommandTest fixture,
 * checking the text each command answers and what it leaves on disk. A save is expected to answer
 * null and store a pretty-printed, key-sorted file per tool. A read answers the same value
 * compactly, or {} when the file is missing or not one well-formed document. Refused calls must
 * leave the tree unchanged.
 */
#include "command_fixture.hpp"

namespace kivo::shell::testing {
namespace {

class ToolSettingsTest : public CommandTest {
protected:
    fs::path settings() const { return app_dir() / "settings"; }
    std::string get(const std::string& tool) {
        return result_of(call("get_tool_settings", nlohmann::json({{"tool", tool}}).dump()));
    }
    // The settings text is spliced in unparsed, so a case can send JSON a serializer would never
    // produce, such as a repeated key.
    std::string save(const std::string& tool, const std::string& settings_json) {
        return result_of(call("save_tool_settings", R"({"tool":)" + nlohmann::json(tool).dump() +
                                                         R"(,"settings":)" + settings_json + "}"));
    }
};

// A read alone creates the settings folder but writes no file into it.
TEST_F(ToolSettingsTest, TheFirstReadAnswersAnEmptyObjectAndLeavesAnEmptyFolder) {
    EXPECT_EQ(get("compress-pdf"), "{}");
    EXPECT_TRUE(fs::is_directory(settings()));
    EXPECT_TRUE(fs::is_empty(settings()));
}

TEST_F(ToolSettingsTest, MembersAreOrderedByKeyAtEveryDepth) {
    // Keys are sorted inside nested objects and inside objects held in arrays, while array order
    // stays as sent; the file uses two-space indentation and ends without a newline.
    EXPECT_EQ(save("compress-pdf", R"({"b":{"y":1,"x":[{"d":0,"c":null}]},"a":"z"})"), "null");
    EXPECT_EQ(read_text(settings() / "compress-pdf.json"),
              "{\n"
              "  \"a\": \"z\",\n"
              "  \"b\": {\n"
              "    \"x\": [\n"
              "      {\n"
              "        \"c\": null,\n"
              "        \"d\": 0\n"
              "      }\n"
              "    ],\n"
              "    \"y\": 1\n"
              "  }\n"
              "}");
    EXPECT_EQ(get("compress-pdf"), R"({"a":"z","b":{"x":[{"c":null,"d":0}],"y":1}})");
}

TEST_F(ToolSettingsTest, AnyValueRoundTripsAsItself) {
    struct Case {
        const char* sent;
        const char* file;
        const char* answer;
    };
    // With a repeated key the later value is the one kept, both on disk and in the answer.
    for (Case c : {Case{"null", "null", "null"}, Case{"42", "42", "42"}, Case{"-1.5", "-1.5", "-1.5"},
                   Case{R"("text")", R"("text")", R"("text")"}, Case{"true", "true", "true"},
                   Case{"[]", "[]", "[]"}, Case{"{}", "{}", "{}"},
                   Case{R"([1,"a",{}])", "[\n  1,\n  \"a\",\n  {}\n]", R"([1,"a",{}])"},
                   Case{R"({"k":1,"k":2})", "{\n  \"k\": 2\n}", R"({"k":2})"}}) {
        EXPECT_EQ(save("pdf-to-jpg", c.sent), "null") << c.sent;
        EXPECT_EQ(read_text(settings() / "pdf-to-jpg.json"), c.file) << c.sent;
        EXPECT_EQ(get("pdf-to-jpg"), c.answer) << c.sent;
    }
}

TEST_F(ToolSettingsTest, AFileThatIsNotAGoodDocumentReadsAsEmpty) {
    // deep(n) nests n arrays, for example deep(2) is [[]]; 128 levels read back as themselves and
    // 129 read as {}.
    auto deep = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    struct Case {
        const char* name;
        std::string content;
        std::string answer;
    };
    // Only one complete document, optionally followed by blanks, reads as itself; a byte-order
    // mark, trailing text, a second value or any NUL byte, even at the end, makes the read answer
    // {}.
    for (const Case& c : {Case{"invalid", "{\"a\":", "{}"}, Case{"empty", "", "{}"},
                          Case{"bom", "\xEF\xBB\xBF{\"a\":1}", "{}"}, Case{"utf8", "\"\xc3\x28\"", "{}"},
                          Case{"trailing", "{\"a\":1} x", "{}"}, Case{"two", "1 2", "{}"},
                          Case{"deep", deep(129), "{}"}, Case{"deepest allowed", deep(128), deep(128)},
                          Case{"blanks after", "[1] \n\t\r", "[1]"},
                          Case{"NUL then text", std::string("{\"a\":1}\0{\"b\":2}", 15), "{}"},
                          Case{"NUL at the end", std::string("[1]\0", 4), "{}"},
                          Case{"NUL in a string", std::string("\"a\0b\"", 5), "{}"}}) {
        write_text(settings() / "t.json", c.content);
        EXPECT_EQ(get("t"), c.answer) << c.name;
        // A bad file is only reported as empty, never rewritten or removed.
        EXPECT_EQ(read_text(settings() / "t.json"), c.content) << "reading changed the file: " << c.name;
    }
}

TEST_F(ToolSettingsTest, OnlyToolSlugsAreAcceptedAndARefusalTouchesNothing) {
    // Upper case, dots, slashes, backslashes, spaces, a newline, non-ASCII bytes, an embedded NUL
    // and the empty name are all refused.
    for (const std::string& tool : std::vector<std::string>{"", "Compress-pdf", "PDF", "a.b", "a/b", "a\\b", "a b", " a", "..", "../x", "a\n",
                             "caf\xc3\xa9", std::string("a\0b", 3)}) {
        // The whole tree under root_ is captured so the check below catches any file or folder a
        // refused call created.
        std::string before = tree_of(root_);
        std::string expected = "invalid tool slug: " + nlohmann::json(tool).dump() +
                               " (expected lower-case letters, digits and hyphens)";
        EXPECT_EQ(error_of(call("get_tool_settings", nlohmann::json({{"tool", tool}}).dump())), expected) << tool;
        EXPECT_EQ(error_of(call("save_tool_settings", nlohmann::json({{"tool", tool}, {"settings", 1}}).dump())),
                  expected)
            << tool;
        EXPECT_EQ(tree_of(root_), before) << tool;
    }
    // A slug may be a single digit or a single hyphen; no letter is required.
    for (std::string tool : {"compress-pdf", "pdf-to-jpg", "a", "9", "-", "x-1-y"}) {
        EXPECT_EQ(save(tool, R"({"q":1})"), "null") << tool;
        EXPECT_EQ(get(tool), R"({"q":1})") << tool;
    }
}

TEST_F(ToolSettingsTest, SaveWithoutSettingsCreatesNothing) {
    EXPECT_EQ(error_of(call("save_tool_settings", R"({"tool":"compress-pdf"})")),
              "invalid args `settings` for command `save_tool_settings`: command save_tool_settings missing required "
              "key settings");
    // The argument check fails before any folder is made, so not even the app folder exists
    // afterwards.
    EXPECT_FALSE(fs::exists(app_dir()));
}

TEST_F(ToolSettingsTest, AFileWhereTheFolderBelongs) {
    write_text(settings(), "not a folder");
    EXPECT_EQ(get("compress-pdf"), "{}");
    // With a plain file named settings, reads still answer {}, but a save fails with the operating
    // system's message and the file is kept.
    EXPECT_EQ(error_of(call("save_tool_settings", R"({"tool":"compress-pdf","settings":{}})")),
              "Not a directory (os error 20)");
    EXPECT_EQ(read_text(settings()), "not a folder");
}

TEST_F(ToolSettingsTest, ReplacingKeepsNoTemporaryFileAndTheLaterSaveWins) {
    EXPECT_EQ(save("compress-pdf", R"({"level":1})"), "null");
    EXPECT_EQ(save("compress-pdf", R"({"level":2})"), "null");
    // The listing holds only the tool's own file, so neither save left a temporary file behind.
    EXPECT_EQ(tree_of(settings()), "compress-pdf.json\n");
    EXPECT_EQ(get("compress-pdf"), R"({"level":2})");
}

}  // namespace
}  // namespace kivo::shell::testing
