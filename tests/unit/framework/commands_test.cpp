// The framework's command groups as a page reaches them through the router: what every group
// answers for an unknown name and for arguments it cannot read, the core groups' answers, the
// file-system commands inside and outside their scope, and a dialog that answers later.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fake_platform.hpp"
#include "framework/runtime/app.hpp"
#include "framework/commands/command_args.hpp"
#include "framework/ext/dialog.hpp"
#include "framework/ext/fs.hpp"
#include "framework/ext/notification.hpp"

namespace kivo::framework {
namespace {

namespace fs = std::filesystem;

// The defaulted == compares both fields, so each EXPECT_EQ checks the outcome and the text
// together. The default text marks a call that has not been answered yet.
struct Answer {
    bool ok = false;
    std::string json = "<no answer>";
    bool operator==(const Answer&) const = default;
};

// Lets gtest failure messages show "resolved …" or "rejected …" followed by the text.
std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << (a.ok ? "resolved " : "rejected ") << a.json;
}

Answer resolved(std::string json) { return {true, std::move(json)}; }
// Error messages arrive JSON-encoded, so rejected("x") expects the text "\"x\"", quotes included.
Answer rejected(std::string message) { return {false, nlohmann::json(message).dump()}; }

// Every command a case below sends is granted to the main window of the application origin,
// with one more that no group carries out.
constexpr std::string_view granted[] = {
    "app|version", "app|name", "app|identifier", "app|framework_version", "app|bundle_type", "app|app_show",
    "event|listen", "event|emit_to", "image|new", "window|title", "window|inner_size", "window|outer_position",
    "window|scale_factor", "window|is_maximized", "window|is_resizable", "window|get_all_windows",
    "window|internal_toggle_maximize", "window|set_title", "webview|webview_size", "webview|get_all_webviews",
    "path|join", "path|basename", "path|extname", "path|dirname", "path|normalize", "path|is_absolute",
    "path|resolve_directory", "path|resolve", "dialog|open", "dialog|confirm", "dialog|message", "dialog|nope", "fs|read_file",
    "fs|read_text_file", "fs|read_text_file_lines", "fs|exists", "fs|mkdir", "fs|read_dir",
    "notification|is_permission_granted",
};

struct Commands : testing::Test {
    // Each test gets its own folder, named by pid and test name, which SetUp empties and TearDown
    // removes.
    fs::path dir = fs::temp_directory_path() / ("kivo-commands-" + std::to_string(::getpid()) + "-" +
                                                testing::UnitTest::GetInstance()->current_test_info()->name());
    test::FakePlatform* platform = nullptr;
    test::FakeWindow* window = nullptr;
    std::unique_ptr<App> app;

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir / "files");
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        Context ctx;
        ctx.config.identifier = "app.kivo.test";
        WindowConfig main;
        main.resizable = false;
        ctx.config.app.windows.push_back(main);
        ctx.package_info.name = "kivo";
        ctx.package_info.version = *SemVer::parse("1.0.3");
        Grant grant;
        grant.windows.push_back(*GlobPattern::compile("main"));
        for (std::string_view name : granted) {
            // Splits at the first bar: "fs|read_file" gives group "fs" and command "read_file".
            size_t bar = name.find('|');
            CommandKey key{std::string(name.substr(0, bar)), std::string(name.substr(bar + 1))};
            ctx.capabilities.resolved.allowed[key].push_back(grant);
        }
        // The "secret" file beside "files" falls outside this pattern, which the file tests rely
        // on.
        ctx.capabilities.resolved.global_scopes["fs"].allow.push_back({{"path", (dir / "files").string() + "/**"}});
        AppBuilder builder;
        builder.plugin(ext::make_dialog_extension())
            .plugin(ext::make_fs_extension())
            .plugin(ext::make_notification_extension());
        auto running = test::run_over_fake(builder, std::move(ctx));
        ASSERT_TRUE(running) << running.error().message;
        platform = running->platform;
        window = platform->windows.front().get();
        app = std::move(running->app);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Sends a call from the main window's page; `out` holds its answer once there is one.
    void send(Answer& out, std::string name, std::string body, InvokeBody::Kind kind = InvokeBody::Kind::Json) {
        // out is reset to the placeholder and written by the responder whenever the answer
        // arrives. For a dialog that happens later, so out must outlive the call; the dialog test
        // keeps it in its own scope.
        out = {false, "<no answer>"};
        PlatformHost::IpcRequest req{std::move(name), InvokeBody{kind, std::move(body)}, "kivo://localhost", "main",
                                     "main"};
        app->on_ipc(std::move(req), Responder([&out](bool ok, std::string text) { out = {ok, std::move(text)}; }));
    }
    // Returns only an answer given synchronously; a deferred command would return the placeholder.
    Answer call(std::string name, std::string body = "{}", InvokeBody::Kind kind = InvokeBody::Kind::Json) {
        Answer out;
        send(out, std::move(name), std::move(body), kind);
        return out;
    }
};

struct Case {
    std::string name, body;
    Answer answer;
};

void expect_answers(Commands& t, const std::vector<Case>& cases) {
    // Names the command and body in each failure message, so a failing row can be identified.
    for (const Case& c : cases) EXPECT_EQ(t.call(c.name, c.body), c.answer) << c.name << " " << c.body;
}

// Existence is checked first: "app|app_show" with broken JSON is still "not found". The body must
// then be complete JSON with nothing after it, and then an object; "null" and an object padded
// with spaces are accepted.
TEST_F(Commands, UnknownNamesAndUnreadableArgumentsAreAnsweredAlikeInEveryGroup) {
    expect_answers(*this, {
        // Granted, but not carried out: the name is checked before the arguments.
        {"app|app_show", "{", rejected("Command app|app_show not found")},
        {"window|set_title", R"({"title":"x"})", rejected("Command window|set_title not found")},
        {"image|new", "{}", rejected("Command image|new not found")},
        {"dialog|nope", "[]", rejected("Command dialog|nope not found")},
        {"app|version", "{", rejected("command app|version: the arguments are not valid JSON")},
        {"app|version", "{} x", rejected("command app|version: the arguments are not valid JSON")},
        // The JSON library would stop at a NUL byte and take what came before it.
        {"app|version", std::string("{}\0x", 4), rejected("command app|version: the arguments are not valid JSON")},
        {"path|basename", std::string("{\"path\":\"/a\"}\0", 14),
         rejected("command path|basename: the arguments are not valid JSON")},
        {"path|join", "[\"a\"]", rejected("command path|join: the arguments must be a JSON object")},
        {"fs|exists", "\"/tmp\"", rejected("command fs|exists: the arguments must be a JSON object")},
        {"dialog|open", "7", rejected("command dialog|open: the arguments must be a JSON object")},
        {"notification|is_permission_granted", "{",
         rejected("command notification|is_permission_granted: the arguments are not valid JSON")},
        // No arguments at all read as an empty object.
        {"app|version", "null", resolved("\"1.0.3\"")},
        {"app|version", " {} ", resolved("\"1.0.3\"")},
    });
    // A bytes payload sent to a command that reads JSON arguments gets its own message, not the
    // invalid-JSON one.
    EXPECT_EQ(call("app|name", "\x01\x02", InvokeBody::Kind::Bytes),
              rejected("command app|name expects a JSON argument object, not a bytes payload"));
}

TEST_F(Commands, CoreGroupsAnswerFromTheContextAndTheWindow) {
    window->scale_ = 1.5;
    // 11 x 1.5 is 16.5, which the answer gives as 17.
    window->geometry_.x = 11;
    // Negative positions round as positive ones do: -2 x 1.5 is -3, not -2.
    window->geometry_.y = -2;
    // In this table, extname answers without the dot and rejects a path with none, join normalises
    // "b/../c" to "c", basename strips the given ext, and a label with no window is rejected by
    // name.
    expect_answers(*this, {
        {"app|version", "{}", resolved("\"1.0.3\"")},
        {"app|name", "{}", resolved("\"kivo\"")},
        {"app|identifier", "{}", resolved("\"app.kivo.test\"")},
        {"app|framework_version", "{}", resolved("\"1.0.3\"")},
        {"app|bundle_type", "{}", resolved("null")},
        {"window|title", "{}", resolved("\"kivo\"")},
        {"window|inner_size", "{}", resolved(R"({"height":1200,"width":1800})")},
        {"window|outer_position", R"({"label":"main"})", resolved(R"({"x":17,"y":-3})")},
        {"window|scale_factor", "{}", resolved("1.5")},
        {"window|is_maximized", "{}", resolved("false")},
        {"window|is_resizable", "{}", resolved("false")},
        {"window|get_all_windows", "{}", resolved(R"(["main"])")},
        {"window|title", R"({"label":"other"})", rejected("window not found: other")},
        {"webview|webview_size", "{}", resolved(R"({"height":1200,"width":1800})")},
        {"webview|get_all_webviews", "{}", resolved(R"([{"label":"main","windowLabel":"main"}])")},
        {"path|join", R"({"paths":["a","b/../c","d.txt"]})", resolved("\"a/c/d.txt\"")},
        {"path|join", R"({"paths":["a",1]})", rejected("command path|join: `paths` must be an array of strings")},
        {"path|join", "{}", rejected("command path|join: `paths` must be an array of strings")},
        {"path|basename", R"({"path":"/x/y.tar.gz","ext":".gz"})", resolved("\"y.tar\"")},
        {"path|extname", R"({"path":"/x/y.tar.gz"})", resolved("\"gz\"")},
        {"path|extname", R"({"path":"/x/y"})", rejected("the path has no extension: /x/y")},
        {"path|dirname", R"({"path":"/x/y"})", resolved("\"/x\"")},
        {"path|normalize", R"({"path":"/x/./y/../z"})", resolved("\"/x/z\"")},
        {"path|is_absolute", R"({"path":"x/y"})", resolved("false")},
        {"path|is_absolute", "{}", rejected("command path|is_absolute missing required key path")},
        {"path|resolve_directory", R"({"directory":"AppData","path":"x"})",
         resolved(nlohmann::json((dir / "app.kivo.test" / "x").string()).dump())},
        {"path|resolve_directory", R"({"directory":"Desktop"})", rejected("unknown base directory: Desktop")},
        {"event|listen", R"({"event":"a b","handler":1})",
         rejected("invalid event name \"a b\": use letters, digits, '-', '/', ':' and '_'")},
        {"event|listen", R"({"event":"ok","handler":-1})",
         rejected("command event|listen: `handler` must be a non-negative integer")},
        {"event|emit_to", R"({"event":"ok","target":5})", rejected("command event|emit_to: `target` must be a label")},
    });
}

TEST_F(Commands, AWindowCommandAsksTheWindowOnlyWhatItAnswers) {
    struct Query {
        const char* name;
        int geometry_queries;
    };
    // geometry_queries counts reads of the fake's geometry. Only is_maximized needs one; set_title
    // is not found, so it reads nothing either.
    for (Query q : {Query{"window|title", 0}, Query{"window|set_title", 0}, Query{"window|is_resizable", 0},
                    Query{"window|is_maximized", 1}}) {
        // Reset before each query so every count belongs to a single call.
        window->geometry_queries = 0;
        call(q.name);
        EXPECT_EQ(window->geometry_queries, q.geometry_queries) << q.name;
    }
    // Not resizable by configuration: the toggle does nothing.
    EXPECT_EQ(call("window|internal_toggle_maximize"), resolved("null"));
    EXPECT_FALSE(window->geometry_.maximized);
}

TEST_F(Commands, FileCommandsActOnlyInsideTheirScope) {
    fs::path file = dir / "files" / "a.bin";
    // Passing the length keeps the NUL byte: the file holds 'h', 0 and 0xFF, which read_file
    // answers as [104,0,255].
    std::ofstream(file, std::ios::binary) << std::string("h\0\xff", 3);
    auto path_args = [](const fs::path& p) { return nlohmann::json{{"path", p.string()}}.dump(); };
    fs::create_directories(dir / "files" / "odd");
    // 0xFF on its own is not valid UTF-8, so this file name tests how read_dir reports undecodable
    // names.
    std::ofstream(dir / "files" / "odd" / "\xff.txt") << "x";
    fs::path outside = dir / "secret";
    std::ofstream(outside) << "no";
    // Errors from the OS arrive as their message plus "(os error N)": 2 for a missing file, 17
    // when mkdir finds the folder already there. The "files/../secret" form is refused as well,
    // since it leads outside the scope.
    expect_answers(*this, {
        {"fs|read_file", path_args(file), resolved("[104,0,255]")},
        {"fs|read_text_file", path_args(dir / "files" / "missing"), rejected("No such file or directory (os error 2)")},
        {"fs|read_text_file_lines", path_args(file), rejected("reading a file line by line is not supported")},
        {"fs|exists", path_args(file), resolved("true")},
        {"fs|read_file", path_args(outside), rejected("forbidden path: " + outside.string())},
        {"fs|read_file", path_args(dir / "files" / ".." / "secret"),
         rejected("forbidden path: " + (dir / "files" / ".." / "secret").string())},
        {"fs|read_file", "{}", rejected("command fs|read_file missing required key path")},
        {"fs|mkdir", path_args(dir / "files" / "new"), resolved("null")},
        {"fs|mkdir", path_args(dir / "files" / "new"), rejected("File exists (os error 17)")},
        {"fs|read_dir", path_args(dir / "files" / "new"), resolved("[]")},
        // Bytes that are not UTF-8, in a file or in a file's name, reach the page as U+FFFD.
        {"fs|read_text_file", path_args(file), resolved(std::string("\"h\\u0000\xEF\xBF\xBD\""))},
        {"fs|read_dir", path_args(dir / "files" / "odd"),
         resolved(R"([{"isDirectory":false,"isFile":true,"isSymlink":false,"name":")" "\xEF\xBF\xBD" R"(.txt"}])")},
    });
    // The first mkdir left a real folder on disk.
    EXPECT_TRUE(fs::is_directory(dir / "files" / "new"));
}

// Where the standard library's path calls would throw (and end the process under the event
// loop), the commands answer the error as text.
TEST_F(Commands, PathsFromABrokenEnvironmentAreAnsweredAsErrors) {
    // Three TMPDIR values: a real folder, which resolves to folder/x; a regular file, which gives
    // error 20; and a missing path, which gives error 2.
    const fs::path file = dir / "a-file";
    std::ofstream(file) << "x";
    const char* old_tmpdir = std::getenv("TMPDIR");
    // Copied at once, because a later setenv may invalidate the pointer getenv returned;
    // afterwards old_tmpdir serves only as a flag.
    const std::string saved_tmpdir = old_tmpdir ? old_tmpdir : "";
    struct EnvCase {
        std::string tmpdir;
        Answer answer;
    };
    for (const EnvCase& c : {EnvCase{(dir / "files").string(), resolved(nlohmann::json((dir / "files" / "x").string()).dump())},
                             EnvCase{file.string(), rejected("temporary folder " + file.string() +
                                                             ": Not a directory (os error 20)")},
                             EnvCase{(dir / "gone").string(), rejected("temporary folder " + (dir / "gone").string() +
                                                                       ": No such file or directory (os error 2)")}}) {
        ::setenv("TMPDIR", c.tmpdir.c_str(), 1);
        EXPECT_EQ(call("path|resolve_directory", R"({"directory":"Temp","path":"x"})"), c.answer) << c.tmpdir;
    }
    // Restores or unsets TMPDIR so later tests see the original environment.
    if (old_tmpdir) ::setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    else ::unsetenv("TMPDIR");

    // The working folder removed under the process.
    const fs::path cwd = fs::current_path();
    // The process is left in a folder that no longer exists. cwd is restored before any EXPECT,
    // and a second resolve from there must succeed.
    fs::create_directories(dir / "work");
    fs::current_path(dir / "work");
    fs::remove(dir / "work");
    const Answer gone = call("path|resolve", R"({"paths":["a"]})");
    fs::current_path(cwd);
    EXPECT_EQ(gone, rejected("No such file or directory (os error 2)"));
    EXPECT_EQ(call("path|resolve", R"({"paths":["a"]})"), resolved(nlohmann::json((cwd / "a").string()).dump()));

    // An entry whose kind cannot be learnt, a link to itself, is listed as only a link.
    fs::create_directories(dir / "files" / "loop");
    // The relative target "self" names the link itself, so following it never reaches a file and
    // only the link bit can be reported.
    fs::create_symlink("self", dir / "files" / "loop" / "self");
    EXPECT_EQ(call("fs|read_dir", nlohmann::json{{"path", (dir / "files" / "loop").string()}}.dump()),
              resolved(R"([{"isDirectory":false,"isFile":false,"isSymlink":true,"name":"self"}])"));
}

// The file commands open without waiting: a FIFO with no writer, or a device, is not a file to
// read, and the answer comes at once.
TEST_F(Commands, FileCommandsRefuseWhatIsNotARegularFileAtOnce) {
    const fs::path fifo = dir / "files" / "fifo";
    // A FIFO with no writer would block a plain open for reading; the test ends promptly only if
    // the commands do not wait.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // The link to a device lies inside the scope, so the scope check passes and the refusal must
    // come from the file-type check.
    fs::create_symlink("/dev/zero", dir / "files" / "zero");
    fs::create_directories(dir / "files" / "folder");
    auto path_args = [](const fs::path& p) { return nlohmann::json{{"path", p.string()}}.dump(); };
    // Even read_text_file_lines, which rejects a regular file as unsupported, answers these with
    // the open error, so the file-type check comes first.
    for (const char* command : {"fs|read_file", "fs|read_text_file", "fs|read_text_file_lines"}) {
        EXPECT_EQ(call(command, path_args(fifo)), rejected("Invalid argument (os error 22)")) << command;
        EXPECT_EQ(call(command, path_args(dir / "files" / "zero")), rejected("Invalid argument (os error 22)")) << command;
        EXPECT_EQ(call(command, path_args(dir / "files" / "folder")), rejected("Is a directory (os error 21)")) << command;
    }
    // Reading left the FIFO in place.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// dialog|open answers only once the fake completes the dialog: chosen paths become an array, and a
// cancel becomes null. confirm and message answer at once.
TEST_F(Commands, ADialogAnswersWhenTheUserIsDone) {
    Answer answer;
    auto open = [&](std::string body) { send(answer, "dialog|open", std::move(body)); };
    open(R"({"options":{"multiple":true,"title":"Pick"}})");
    EXPECT_EQ(answer.json, "<no answer>") << "the page waits for the user";
    ASSERT_EQ(platform->dialogs.size(), 1u);
    EXPECT_EQ(platform->dialogs[0].title, "Pick");
    // Completes the open dialog with two chosen paths.
    platform->pending_file_dialog(std::vector<std::string>{"/a", "/b"});
    EXPECT_EQ(answer, resolved(R"(["/a","/b"])"));

    open("{}");
    platform->pending_file_dialog(std::nullopt);
    EXPECT_EQ(answer, resolved("null")) << "cancelled";

    // Options that are not an object are rejected at once, without opening a dialog.
    open(R"({"options":5})");
    EXPECT_EQ(answer, rejected("dialog options must be an object"));
    EXPECT_EQ(platform->dialogs.size(), 2u) << "no dialog for options it cannot read";

    EXPECT_EQ(call("dialog|confirm", R"({"message":"Sure?"})"), resolved("true"));
    EXPECT_EQ(call("dialog|message", R"({"message":"Done"})"), resolved("null"));
}

// An argument object `depth` levels deep: nested arrays under "a", or nested objects under "k".
std::string nested_arrays(int depth) {
    // The outer object counts as a level: nested_arrays(1) is {"a":0}, and nested_arrays(3) is
    // {"a":[[]]}, which is one object and two arrays.
    std::string inner = depth > 1 ? std::string(depth - 1, '[') + std::string(depth - 1, ']') : "0";
    return "{\"a\":" + inner + "}";
}
// nested_objects(3) gives {"k":{"k":{"k":1}}}, three levels.
std::string nested_objects(int depth) {
    std::string text;
    for (int i = 0; i < depth; i++) text += "{\"k\":";
    return text + "1" + std::string(depth, '}');
}

// Follows the first element down while it is an object or array, counting levels. An empty
// container counts and ends the walk: {"a":[[]]} gives 3, and {"a":0} gives 1.
int depth_of(const nlohmann::json& v) {
    int depth = 0;
    for (const nlohmann::json* p = &v; p->is_structured(); p = &p->front()) {
        depth++;
        if (p->empty()) break;
    }
    return depth;
}

TEST(CommandArgsDepth, AValueDeeperThanTheLimitIsRefusedNotCut) {
    const std::string too_deep = "command x|y: the arguments nest deeper than 128 levels";
    const std::string not_json = "command x|y: the arguments are not valid JSON";
    // The limit is pinned so the 128 and 129 cases sit on either side of it.
    ASSERT_EQ(CommandArgs::max_depth, 128);
    struct Case {
        std::string body;
        std::optional<std::string> error;
    };
    // 128 levels are accepted whether built from arrays or objects, and 129 or more are refused. A
    // deep but unterminated text is reported as invalid JSON rather than as too deep.
    const Case cases[] = {
        {nested_arrays(1), std::nullopt},
        {nested_arrays(128), std::nullopt},
        {nested_objects(128), std::nullopt},
        {nested_arrays(129), too_deep},
        {nested_arrays(200), too_deep},
        {nested_objects(200), too_deep},
        // Deep and broken: the text is not JSON at all.
        {"{\"a\":" + std::string(300, '['), not_json},
    };
    for (const Case& c : cases) {
        Invocation inv;
        inv.name = "x|y";
        inv.body = InvokeBody::json(c.body);
        // Parsed directly, without an app; the error still names the invocation "x|y".
        auto args = CommandArgs::parse(inv);
        // ASSERT stops at a wrong outcome, so the next line never reads the error of a success or
        // the value of a failure.
        ASSERT_EQ(args.has_value(), !c.error) << c.body;
        if (c.error) EXPECT_EQ(args.error().message, *c.error) << c.body;
        else EXPECT_EQ(depth_of(args->json()), depth_of(nlohmann::json::parse(c.body))) << "the value arrives whole";
    }
}

// Through the router the same limit applies, and the message carries the real command name.
TEST_F(Commands, TooDeepArgumentsAreRefusedWithTheCommandsName) {
    EXPECT_EQ(call("path|join", nested_arrays(200)),
              rejected("command path|join: the arguments nest deeper than 128 levels"));
}

}  // namespace
}  // namespace kivo::framework
