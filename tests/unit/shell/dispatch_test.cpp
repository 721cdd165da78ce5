/*
 * Tests how the shell app handles page commands, using CommandTest's fresh data folder and its
 * recording of the single answer. The six command names are handled, and names that differ by
 * case, whitespace, a character or an embedded NUL are not. Each command that takes keys reports a
 * bad argument as one JSON string that names the argument and the command, and a refused call must
 * leave the files under the test root unchanged, which tree_of checks before and after. Further
 * tests cover byte payloads, get_hot_folders taking any body, escaping of strings quoted in
 * errors, and a fatal exit when there is no data folder.
 */
#include "command_fixture.hpp"

namespace kivo::shell::testing {
namespace {

using framework::InvokeBody;

class DispatchTest : public CommandTest {};

TEST_F(DispatchTest, OnlyTheSixExactNamesAreTaken) {
    // The app folder is created first, so the commands below can run against an existing data
    // folder.
    fs::create_directories(app_dir());
    for (std::string name : {"get_hot_folders", "save_hot_folders", "get_tool_settings", "save_tool_settings",
                             "save_batch_output", "ensure_output_dir"}) {
        Answer answer = call(name, "{}");
        EXPECT_TRUE(answer.handled) << name;
        // Each handled call must get exactly one answer, whether it succeeds or fails.
        EXPECT_EQ(answer.answers, 1) << name;
    }
    for (std::string name : {"Get_hot_folders", "GET_HOT_FOLDERS", "get_hot_folders ", " get_hot_folders",
                             "save_tool_settings\n", "get_hot_folder", "", "dialog|open"}) {
        EXPECT_FALSE(call(name, "{}").handled) << name;
    }
    // Names are compared whole, as bytes: an embedded NUL does not end the comparison.
    EXPECT_FALSE(call(std::string("get_hot_folders\0x", 17), "{}").handled);
}

// One refused call: the command name, its argument text, and the exact error string the page
// receives after decoding.
struct ArgCase {
    const char* command;
    const char* args;
    const char* error;
};
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.command << " " << c.args; }

class ArgumentErrors : public CommandTest, public ::testing::WithParamInterface<ArgCase> {};

// The tree under the test root is recorded before the call, so any file or folder the refused call
// creates shows up in the comparison.
TEST_P(ArgumentErrors, AnswerTheChannelTextAndTouchNothing) {
    const ArgCase& c = GetParam();
    std::string before = tree_of(root_);
    EXPECT_EQ(error_of(call(c.command, c.args)), c.error);
    EXPECT_EQ(tree_of(root_), before) << "a refused call changed the disk";
}

// Arguments are looked up as keys of an object. When the JSON is an array, string or null, it is
// reported as a missing key, not as a wrong type. A slug in the wrong case passes the type check
// but fails slug validation, which has its own message with no argument prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentErrors,
    ::testing::Values(
        ArgCase{"get_tool_settings", R"({"Tool":"compress-pdf"})",
                "invalid args `tool` for command `get_tool_settings`: command get_tool_settings missing required key tool"},
        ArgCase{"get_tool_settings", R"({"tool":5})",
                "invalid args `tool` for command `get_tool_settings`: invalid type: integer `5`, expected a string"},
        ArgCase{"get_tool_settings", R"({"tool":null})",
                "invalid args `tool` for command `get_tool_settings`: invalid type: null, expected a string"},
        ArgCase{"get_tool_settings", R"({"tool":true})",
                "invalid args `tool` for command `get_tool_settings`: invalid type: boolean `true`, expected a string"},
        ArgCase{"get_tool_settings", R"({"tool":1.5})",
                "invalid args `tool` for command `get_tool_settings`: invalid type: floating point `1.5`, expected a string"},
        ArgCase{"get_tool_settings", R"({"tool":["a"]})",
                "invalid args `tool` for command `get_tool_settings`: invalid type: sequence, expected a string"},
        ArgCase{"get_tool_settings", R"({"tool":{"a":1}})",
                "invalid args `tool` for command `get_tool_settings`: invalid type: map, expected a string"},
        ArgCase{"save_tool_settings", R"({"tool":"compress-pdf"})",
                "invalid args `settings` for command `save_tool_settings`: command save_tool_settings missing required key settings"},
        // Arguments are decoded in order: a bad tool is reported even when settings is missing too.
        ArgCase{"save_tool_settings", R"({"tool":-3})",
                "invalid args `tool` for command `save_tool_settings`: invalid type: integer `-3`, expected a string"},
        ArgCase{"save_hot_folders", R"({})",
                "invalid args `folders` for command `save_hot_folders`: command save_hot_folders missing required key folders"},
        ArgCase{"save_batch_output", R"({"data":[1]})",
                "invalid args `path` for command `save_batch_output`: command save_batch_output missing required key path"},
        ArgCase{"save_batch_output", R"({"path":"out.bin"})",
                "invalid args `data` for command `save_batch_output`: command save_batch_output missing required key data"},
        ArgCase{"save_batch_output", R"({"path":7,"data":"not even an array"})",
                "invalid args `path` for command `save_batch_output`: invalid type: integer `7`, expected a string"},
        ArgCase{"ensure_output_dir", R"({"path":{"0":1}})",
                "invalid args `path` for command `ensure_output_dir`: invalid type: map, expected a string"},
        ArgCase{"ensure_output_dir", R"({"path":["a\"b"]} )",
                "invalid args `path` for command `ensure_output_dir`: invalid type: sequence, expected a string"},
        ArgCase{"save_tool_settings", R"({"tool":"Compress-PDF","settings":{}})",
                "invalid tool slug: \"Compress-PDF\" (expected lower-case letters, digits and hyphens)"},
        // Of repeated keys the last one counts, as when the object is read into a map.
        ArgCase{"get_tool_settings", R"({"tool":"ok","tool":false})",
                "invalid args `tool` for command `get_tool_settings`: invalid type: boolean `false`, expected a string"},
        // An array where the object belongs has no keys at all.
        ArgCase{"get_tool_settings", R"(["tool"])",
                "invalid args `tool` for command `get_tool_settings`: command get_tool_settings missing required key tool"},
        ArgCase{"save_tool_settings", R"([{"tool":"a","settings":1}])",
                "invalid args `tool` for command `save_tool_settings`: command save_tool_settings missing required key tool"},
        ArgCase{"save_hot_folders", R"([])",
                "invalid args `folders` for command `save_hot_folders`: command save_hot_folders missing required key folders"},
        ArgCase{"save_batch_output", R"("path")",
                "invalid args `path` for command `save_batch_output`: command save_batch_output missing required key path"},
        ArgCase{"ensure_output_dir", R"(null)",
                "invalid args `path` for command `ensure_output_dir`: command ensure_output_dir missing required key path"},
        // Text that is not JSON is refused in words, not by a crash.
        ArgCase{"get_tool_settings", R"({"tool":"a",})",
                "invalid args `tool` for command `get_tool_settings`: the arguments are not valid JSON: key must be a string at line 1 column 13"},
        ArgCase{"save_batch_output", "{\"path\":\"x\",\n\"data\":[1,2,}",
                "invalid args `path` for command `save_batch_output`: the arguments are not valid JSON: expected value at line 2 column 13"},
        ArgCase{"ensure_output_dir", "",
                "invalid args `path` for command `ensure_output_dir`: the arguments are not valid JSON: EOF while parsing a value at line 1 column 1"}
        ),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace kivo::shell::testing

namespace kivo::shell::testing {
namespace {

// A bytes payload has no keys, so each command fails at the first key it reads. get_hot_folders is
// left out because it reads no key.
TEST_F(DispatchTest, RawBytesFailEveryKeyedCommandAtItsFirstKey) {
    struct Case {
        const char* command;
        const char* key;
    };
    std::string before = tree_of(root_);
    for (Case c : {Case{"save_hot_folders", "folders"}, Case{"get_tool_settings", "tool"},
                   Case{"save_tool_settings", "tool"}, Case{"save_batch_output", "path"},
                   Case{"ensure_output_dir", "path"}}) {
        std::string expected = std::string("invalid args `") + c.key + "` for command `" + c.command + "`: command " +
                               c.command + " expected a value for key " + c.key + " but the IPC call used a bytes payload";
        // The payload ends in "{}", but bytes are never read as JSON, so the result is the same as
        // for any other bytes.
        EXPECT_EQ(error_of(call(c.command, InvokeBody::bytes(std::string("\x01\x02{}", 4)))), expected);
    }
    EXPECT_EQ(tree_of(root_), before);
}

TEST_F(DispatchTest, GetHotFoldersAnswersWhateverItIsGiven) {
    for (InvokeBody body : {InvokeBody::json("{}"), InvokeBody::json("[1,2]"), InvokeBody::json("not json"),
                            InvokeBody::json(""), InvokeBody::bytes("\xff\x00")}) {
        // The data folder is fresh and no folders have been saved, so every body, whether invalid
        // JSON, empty or bytes, gets the empty list.
        EXPECT_EQ(result_of(call("get_hot_folders", body)), "[]");
    }
}

TEST_F(DispatchTest, FoundStringsAreQuotedAndEscaped) {
    EXPECT_EQ(error_of(call("save_hot_folders", R"({"folders":"a\"b\\c\u00e9"})")),
              "invalid args `folders` for command `save_hot_folders`: invalid type: string \"a\\\"b\\\\c\u00e9\", "
              "expected a sequence");
}

}  // namespace
}  // namespace kivo::shell::testing

namespace kivo::shell::testing {
namespace {

// Without a data directory nothing can be kept: the process stops rather than answer.
TEST(DispatchWithoutDataDir, IsFatal) {
    // Both commands need the data folder, and each must end the process the same way.
    for (const char* command : {"get_hot_folders", "get_tool_settings"}) {
        // The block runs in a child process, so unsetting the environment variables there does not
        // affect the other tests. The child must exit with code 101 and write "no app data dir: "
        // to stderr.
        EXPECT_EXIT(
            {
                ::unsetenv("XDG_DATA_HOME");
                ::unsetenv("HOME");
                auto app = build_shell_app();
                framework::Invocation invocation;
                invocation.name = command;
                invocation.body = framework::InvokeBody::json(R"({"tool":"compress-pdf"})");
                app->dispatch_page_command(invocation);
            },
            ::testing::ExitedWithCode(101), "no app data dir: ")
            << command;
    }
}

}  // namespace
}  // namespace kivo::shell::testing
