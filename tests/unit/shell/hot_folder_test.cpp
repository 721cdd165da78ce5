/*
 * Tests for the hot-folder list: reading hot-folders.json through the get_hot_folders command and
 * the parse_hot_folder_file reader, writing it through save_hot_folders, and loading it for the
 * setup hook. Each read case writes raw file text, asks for the list, and checks both the answer
 * and that the file's bytes did not change. Any fault in the file yields an empty list rather than
 * a partial one. Records may be objects with named members in any order, or five-element arrays in
 * field order. Save cases check the pretty-printed file, and check that a refused argument or an
 * OS error leaves both the file and the managed state as they were.
 */
#include "command_fixture.hpp"

namespace kivo::shell::testing {
namespace {

// One record in object form, reused to build lists. Its members are already in the order the
// answer uses, so the same text is also the expected output for it.
constexpr const char* one_record =
    R"({"id":"k1","watch_path":"/w","tool_slug":"compress-pdf","output_subfolder":"processed","active":true})";

// file() is the store path under the app data directory. get() runs get_hot_folders with empty
// arguments and returns its result text, so every read test goes through the command rather than
// calling the parser directly.
class HotFolderTest : public CommandTest {
protected:
    fs::path file() const { return app_dir() / "hot-folders.json"; }
    std::string get() { return result_of(call("get_hot_folders", "{}")); }
};

// One read case. content is written verbatim as the file, and answer is the expected
// get_hot_folders result. name labels the test both in PrintTo and in the instantiation's name
// generator.
struct FileCase {
    const char* name;
    std::string content;
    const char* answer;
};
// Printing only the name keeps failure output readable, since some contents hold NUL or invalid
// UTF-8 bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class HotFolderFile : public HotFolderTest, public ::testing::WithParamInterface<FileCase> {};

// Comparing the file afterwards means a failed read must not rewrite, truncate or repair the file.
TEST_P(HotFolderFile, IsReadWholeOrNotAtAll) {
    write_text(file(), GetParam().content);
    EXPECT_EQ(get(), GetParam().answer);
    EXPECT_EQ(read_text(file()), GetParam().content) << "reading changed the file";
}

// Builds that many empty arrays nested inside each other. For example, nested(2) is "[[]]" and
// nested(129) is 129 levels deep.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// The name generator turns each case's name into the test name, so the names must be unique valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, HotFolderFile,
    ::testing::Values(
        FileCase{"EmptyList", "[]", "[]"}, FileCase{"Empty", "", "[]"}, FileCase{"BlanksOnly", " \n\t\r ", "[]"},
        FileCase{"OneRecord", std::string("[") + one_record + "]\n \t",
                 R"([{"id":"k1","watch_path":"/w","tool_slug":"compress-pdf","output_subfolder":"processed","active":true}])"},
        FileCase{"AnyMemberOrderAndExtraMembers",
                 R"([{"active":false,"x":{"deep":[1]},"output_subfolder":"o","tool_slug":"t","watch_path":"w","id":"i"}])",
                 R"([{"id":"i","watch_path":"w","tool_slug":"t","output_subfolder":"o","active":false}])"},
        FileCase{"ArrayForm", R"([["i","w","t","o",true]])",
                 R"([{"id":"i","watch_path":"w","tool_slug":"t","output_subfolder":"o","active":true}])"},
        FileCase{"MixedForms", std::string("[") + one_record + R"(,["i","w","t","o",false]])",
                 R"([{"id":"k1","watch_path":"/w","tool_slug":"compress-pdf","output_subfolder":"processed","active":true},)"
                 R"({"id":"i","watch_path":"w","tool_slug":"t","output_subfolder":"o","active":false}])"},
        FileCase{"DuplicateIdsKept", std::string("[") + one_record + "," + one_record + "]",
                 R"([{"id":"k1","watch_path":"/w","tool_slug":"compress-pdf","output_subfolder":"processed","active":true},)"
                 R"({"id":"k1","watch_path":"/w","tool_slug":"compress-pdf","output_subfolder":"processed","active":true}])"},
        FileCase{"RepeatedUnknownKeyIsSkipped",
                 R"([{"x":1,"x":2,"id":"i","watch_path":"w","tool_slug":"t","output_subfolder":"o","active":true}])",
                 R"([{"id":"i","watch_path":"w","tool_slug":"t","output_subfolder":"o","active":true}])"},
        // Any fault loses the whole list, never half of it.
        FileCase{"MissingActive", std::string("[") + one_record + R"(,{"id":"i","watch_path":"w","tool_slug":"t","output_subfolder":"o"}])", "[]"},
        FileCase{"DuplicateField", R"([{"id":"a","id":"b","watch_path":"w","tool_slug":"t","output_subfolder":"o","active":true}])", "[]"},
        FileCase{"ActiveAsText", R"([{"id":"i","watch_path":"w","tool_slug":"t","output_subfolder":"o","active":"true"}])", "[]"},
        FileCase{"NullField", R"([{"id":null,"watch_path":"w","tool_slug":"t","output_subfolder":"o","active":true}])", "[]"},
        FileCase{"ShortArrayForm", R"([["i","w","t","o"]])", "[]"},
        FileCase{"LongArrayForm", R"([["i","w","t","o",true,1]])", "[]"},
        FileCase{"NotAList", one_record, "[]"}, FileCase{"NumberRecord", "[5]", "[]"},
        FileCase{"TrailingGarbage", std::string("[") + one_record + "] x", "[]"},
        FileCase{"TwoValues", "[] []", "[]"},
        // The reader's library ends its input at a NUL byte; the file goes on after it.
        FileCase{"NulThenText", std::string("[") + one_record + "]" + std::string(1, '\0') + " and more", "[]"},
        FileCase{"NulThenBlanks", std::string("[") + one_record + "]" + std::string(1, '\0') + "\n", "[]"},
        FileCase{"NulInAString", std::string(R"([{"id":"a)") + std::string(1, '\0') + R"(b","watch_path":"w","tool_slug":"t","output_subfolder":"o","active":true}])", "[]"},
        FileCase{"ByteOrderMark", std::string("\xEF\xBB\xBF[") + one_record + "]", "[]"},
        FileCase{"InvalidUtf8", std::string("[") + R"({"id":"a)" "\xff" R"(","watch_path":"w","tool_slug":"t","output_subfolder":"o","active":true}])", "[]"},
        FileCase{"Cut", std::string("[") + std::string(one_record).substr(0, 40), "[]"},
        FileCase{"Nested128", "[" + nested(127) + "]", "[]"},  // valid depth, but not records
        FileCase{"Nested129", nested(129), "[]"}),
    [](const auto& info) { return info.param.name; });

// A missing file is not an error: the answer is the empty list.
TEST_F(HotFolderTest, NoFileIsAnEmptyList) { EXPECT_EQ(get(), "[]"); }

// Calls the reader directly to pin the exact error texts, which the command hides behind an empty
// list.
TEST_F(HotFolderTest, TheFileReaderRefusesDepthAndRepeatsWithTheirTexts) {
    // 128 levels are within the limit and fail only as records; 129 fail on the depth itself.
    auto within = parse_hot_folder_file("[" + nested(127) + "]");
    ASSERT_FALSE(within.has_value());
    // The inner array sits where an array-form record's first element, its string id, is expected,
    // hence "expected a string".
    EXPECT_EQ(within.error().message, "invalid type: sequence, expected a string");
    auto deep = parse_hot_folder_file(nested(129));
    ASSERT_FALSE(deep.has_value());
    EXPECT_EQ(deep.error().message, "recursion limit exceeded");
    // Unlike argument decoding, where a repeated key keeps its last value, the file reader refuses
    // a known field given twice.
    auto repeated =
        parse_hot_folder_file(R"([{"id":"a","watch_path":"w","watch_path":"v","tool_slug":"t","output_subfolder":"o","active":true}])");
    ASSERT_FALSE(repeated.has_value());
    EXPECT_EQ(repeated.error().message, "duplicate field `watch_path`");
    auto missing = parse_hot_folder_file(R"([{"id":"a","watch_path":"w","tool_slug":"t","output_subfolder":"o"}])");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "missing field `active`");
}

TEST_F(HotFolderTest, SaveWritesThePrettyFormAndSwapsTheState) {
    fs::create_directories(app_dir());
    std::string args = std::string(R"({"folders":[)") + one_record + R"(,["i\"\n\u0001","w","t","o",false]],"other":1})";
    EXPECT_EQ(result_of(call("save_hot_folders", args)), "null");
    EXPECT_EQ(read_text(file()),
              "[\n"
              "  {\n"
              "    \"id\": \"k1\",\n"
              "    \"watch_path\": \"/w\",\n"
              "    \"tool_slug\": \"compress-pdf\",\n"
              "    \"output_subfolder\": \"processed\",\n"
              "    \"active\": true\n"
              "  },\n"
              "  {\n"
              "    \"id\": \"i\\\"\\n\\u0001\",\n"
              "    \"watch_path\": \"w\",\n"
              "    \"tool_slug\": \"t\",\n"
              "    \"output_subfolder\": \"o\",\n"
              "    \"active\": false\n"
              "  }\n"
              "]");
    // The state is read under its mutex, as the commands share it.
    std::lock_guard lock(state().mutex);
    ASSERT_EQ(state().folders.size(), 2u);
    EXPECT_EQ(state().folders[0], (HotFolder{"k1", "/w", "compress-pdf", "processed", true}));
    // The JSON escapes in the argument decode to the raw quote, newline and 0x01 characters in the
    // stored id.
    EXPECT_EQ(state().folders[1], (HotFolder{"i\"\n\x01", "w", "t", "o", false}));
}

// A member the reader does not know survives reading, but not a round trip through save, since
// only the five fields are kept.
TEST_F(HotFolderTest, AnExtraMemberIsDroppedByTheNextSave) {
    write_text(file(), R"([{"id":"i","note":"mine","watch_path":"w","tool_slug":"t","output_subfolder":"o","active":true}])");
    std::string listed = get();
    EXPECT_EQ(listed, R"([{"id":"i","watch_path":"w","tool_slug":"t","output_subfolder":"o","active":true}])");
    EXPECT_EQ(result_of(call("save_hot_folders", R"({"folders":)" + listed + "}")), "null");
    EXPECT_EQ(read_text(file()).find("note"), std::string::npos);
    EXPECT_EQ(get(), listed);
}

// An empty list is written as exactly "[]", not in the multi-line pretty form, and it empties the
// state.
TEST_F(HotFolderTest, AnEmptySaveWritesAnEmptyList) {
    fs::create_directories(app_dir());
    state().folders.push_back({"old", "w", "t", "o", true});
    EXPECT_EQ(result_of(call("save_hot_folders", R"({"folders":[]})")), "null");
    EXPECT_EQ(read_text(file()), "[]");
    EXPECT_TRUE(state().folders.empty());
}

// With no data directory, the save answers the OS text and creates no directory. The state keeps
// its old record, so the state is replaced only after the file is written.
TEST_F(HotFolderTest, SaveBeforeTheDataDirectoryExistsChangesNothing) {
    state().folders.push_back({"old", "w", "t", "o", true});
    std::string args = std::string(R"({"folders":[)") + one_record + "]}";
    EXPECT_EQ(error_of(call("save_hot_folders", args)), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(app_dir())) << "the data directory is not this command's to create";
    ASSERT_EQ(state().folders.size(), 1u);
    EXPECT_EQ(state().folders[0].id, "old");
}

// A directory at the file's path makes the write fail with EISDIR. The listing proves no temporary
// file remains beside it, and the state still holds the old record.
TEST_F(HotFolderTest, AFolderWhereTheFileBelongsIsTheOsError) {
    fs::create_directories(file());
    state().folders.push_back({"old", "w", "t", "o", true});
    EXPECT_EQ(error_of(call("save_hot_folders", R"({"folders":[]})")), "Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_EQ(tree_of(app_dir()), "hot-folders.json/\n") << "a temporary file was left behind";
    EXPECT_EQ(state().folders.size(), 1u);
}

// folders is the raw JSON given as the folders argument. error is the decoder text expected after
// the fixed "invalid args" prefix.
struct RecordCase {
    const char* folders;
    const char* error;
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.folders; }

class FoldersArgument : public HotFolderTest, public ::testing::WithParamInterface<RecordCase> {};

// The file starts as "[]" and the state holds one record. A refused argument must leave both
// unchanged, so decoding finishes before anything is written.
TEST_P(FoldersArgument, IsDecodedWholeBeforeAnythingIsWritten) {
    fs::create_directories(app_dir());
    write_text(file(), "[]");
    state().folders.push_back({"old", "w", "t", "o", true});
    EXPECT_EQ(error_of(call("save_hot_folders", std::string(R"({"folders":)") + GetParam().folders + "}")),
              std::string("invalid args `folders` for command `save_hot_folders`: ") + GetParam().error);
    EXPECT_EQ(read_text(file()), "[]");
    EXPECT_EQ(state().folders.size(), 1u);
}

// Cases are named by index because their JSON texts are not identifiers. Array form needs exactly
// five elements, and field names are case-sensitive ("ID" leaves id missing). In
// ["i","w",3,"o",true,"x"] the type error at index 2 is reported before the length, since elements
// are decoded in order.
INSTANTIATE_TEST_SUITE_P(
    Cases, FoldersArgument,
    ::testing::Values(
        RecordCase{R"({"0":{}})", "invalid type: map, expected a sequence"},
        RecordCase{R"(null)", "invalid type: null, expected a sequence"},
        RecordCase{R"("[]")", "invalid type: string \"[]\", expected a sequence"},
        RecordCase{R"([{"id":"i","watch_path":"w","tool_slug":"t","output_subfolder":"o","active":"true"}])",
                   "invalid type: string \"true\", expected a boolean"},
        RecordCase{R"([{"id":"i","watch_path":"w","tool_slug":"t","output_subfolder":"o","active":1}])",
                   "invalid type: integer `1`, expected a boolean"},
        RecordCase{R"([{"id":7,"watch_path":"w","tool_slug":"t","output_subfolder":"o","active":true}])",
                   "invalid type: integer `7`, expected a string"},
        RecordCase{R"([{"id":"i","watch_path":null,"tool_slug":"t","output_subfolder":"o","active":true}])",
                   "invalid type: null, expected a string"},
        RecordCase{R"([{"id":"i","watch_path":"w","tool_slug":"t","output_subfolder":"o"}])", "missing field `active`"},
        RecordCase{R"([{}])", "missing field `id`"},
        RecordCase{R"([{"ID":"i","watch_path":"w","tool_slug":"t","output_subfolder":"o","active":true}])",
                   "missing field `id`"},
        RecordCase{R"([["i","w","t"]])", "invalid length 3, expected struct HotFolder with 5 elements"},
        RecordCase{R"([[]])", "invalid length 0, expected struct HotFolder with 5 elements"},
        RecordCase{R"([["i","w","t","o",true,"x"]])", "invalid length 6, expected fewer elements in array"},
        RecordCase{R"([["i","w",3,"o",true,"x"]])", "invalid type: integer `3`, expected a string"},
        RecordCase{R"([true])", "invalid type: boolean `true`, expected struct HotFolder"},
        RecordCase{R"(["i"])", "invalid type: string \"i\", expected struct HotFolder"},
        // One bad record refuses the whole list.
        RecordCase{R"([["i","w","t","o",true],5])", "invalid type: integer `5`, expected struct HotFolder"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// In a save argument a repeated key keeps its last value. The earlier "active":"no", which is not
// a boolean, raises no error because false replaces it.
TEST_F(HotFolderTest, RepeatedKeysInAnArgumentRecordKeepTheLast) {
    fs::create_directories(app_dir());
    EXPECT_EQ(result_of(call("save_hot_folders",
                             R"({"folders":[{"id":"a","active":"no","id":"b","watch_path":"w","tool_slug":"t","output_subfolder":"o","active":false}]})")),
              "null");
    EXPECT_EQ(get(), R"([{"id":"b","watch_path":"w","tool_slug":"t","output_subfolder":"o","active":false}])");
}

// load_hot_folders reads the file straight into a vector for the setup hook, and an array-form
// record loads like the object form.
TEST_F(HotFolderTest, LoadFeedsTheSetupHook) {
    write_text(file(), R"([["i","w","t","o",true]])");
    EXPECT_EQ(load_hot_folders(app()), (std::vector<HotFolder>{{"i", "w", "t", "o", true}}));
}

}  // namespace
}  // namespace kivo::shell::testing
