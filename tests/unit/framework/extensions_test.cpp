// The extensions' own rules: the URL open pattern, the file-system scope, the caller's origin,
// the window-state extension over a window without a toolkit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_platform.hpp"
#include "framework/runtime/app.hpp"
#include "framework/access/caller_origin.hpp"
#include "framework/ext/fs.hpp"
#include "framework/ext/shell.hpp"
#include "framework/ext/window_state.hpp"

namespace kivo::framework {
namespace {

namespace fs = std::filesystem;

// The table fixes the open pattern: lowercase https or http with a real host, plus mailto and tel,
// pass. A bare scheme, a lone dot as host, an uppercase scheme, other schemes, a plain path, a
// leading space, a second line after the address and the empty string are all refused.
TEST(ShellOpenPattern, OnlyMailTelephoneAndWebAddressesPass) {
    struct Case {
        const char* target;
        bool allowed;
    };
    const Case cases[] = {
        {"https://kivo.app", true},
        {"http://example.com/path?q=1", true},
        {"mailto:someone@example.com", true},
        {"tel:0123456789", true},
        {"https://", false},
        {"https://.", false},
        {"HTTPS://example.com", false},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com", false},
        {"https://example.com\n--new-window", false},
        {" https://example.com", false},
        {"", false},
    };
    // Each target is streamed into the failure message, so a failing row names itself.
    for (const Case& c : cases) EXPECT_EQ(ext::ShellExtension::matches_open_pattern(c.target), c.allowed) << c.target;
}

TEST(CallerOrigin, TheEngineHeadersNameTheCallingPage) {
    struct Case {
        std::optional<std::string> origin, referer;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"kivo://localhost", std::nullopt, "kivo://localhost"},
        {std::nullopt, "kivo://localhost/hub/index.html", "kivo://localhost"},
        {std::nullopt, "kivo://localhost", "kivo://localhost"},
        {std::nullopt, "http://127.0.0.1:8000/page.html?x#y", "http://127.0.0.1:8000"},
        // Origin wins: a cross-origin page cannot borrow the application's Referer.
        {"http://127.0.0.1:8000", "kivo://localhost/hub/index.html", "http://127.0.0.1:8000"},
        {"null", std::nullopt, "null"},
        {std::nullopt, "data:text/html,hi", "null"},
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "", std::nullopt},
    };
    // value_or("-") shows an absent header as "-" in the failure message.
    for (const Case& c : cases)
        EXPECT_EQ(caller_origin(c.origin, c.referer), c.expected) << c.origin.value_or("-") << " " << c.referer.value_or("-");
}

// Pages under the application origin passed as the second argument load in frames, as do blob URLs
// made by that origin and exactly about:blank or about:srcdoc. A host that only begins with
// "localhost", a blob from another origin, data: and asset: URLs, and about:blank with a fragment
// are refused.
TEST(SubframeDocuments, OnlyTheApplicationsOwnPagesLoadInFrames) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"kivo://localhost/tools/merge-pdf/index.html", true},
        {"kivo://localhost", true},
        {"blob:kivo://localhost/4b1e9c2a", true},
        {"about:blank", true},
        {"about:srcdoc", true},
        {"http://127.0.0.1:8000/index.html", false},
        {"https://kivo.app/", false},
        {"kivo://localhost.evil/x", false},
        {"data:text/html,<script>1</script>", false},
        {"blob:http://127.0.0.1:8000/4b1e9c2a", false},
        {"asset://localhost/%2Fetc%2Fpasswd", false},
        {"about:blank#x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(subframe_document_allowed(c.url, "kivo://localhost"), c.allowed) << c.url;
}

struct AppFixture : testing::Test {
    // The directory name joins the process id and the test's name, so tests and concurrent runs
    // each get their own. current_test_info is already set when gtest builds the fixture.
    fs::path data = fs::temp_directory_path() / ("kivo-ext-" + std::to_string(::getpid()) + "-" +
                                                 testing::UnitTest::GetInstance()->current_test_info()->name());
    // Borrowed from run_over_fake; the FakePlatform itself is owned by the App in app, so this
    // pointer is only valid while app is alive.
    test::FakePlatform* platform = nullptr;
    std::unique_ptr<App> app;

    // Leftovers from an earlier run are removed first. XDG_DATA_HOME is overwritten (last argument
    // 1) before start, because state_file() expects the application's data under data /
    // identifier.
    void SetUp() override {
        fs::remove_all(data);
        fs::create_directories(data);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(data); }

    // The config has one default window and an asset scope of "**". If the run fails, the ASSERT
    // returns from start only, so the test goes on with platform and app still null.
    void start(std::unique_ptr<Extension> extension) {
        Context ctx;
        ctx.config.identifier = "app.kivo.test";
        WindowConfig main;
        ctx.config.app.windows.push_back(main);
        ctx.config.app.security.asset_protocol.scope_allow = {"**"};
        AppBuilder builder;
        builder.plugin(std::move(extension));
        auto running = test::run_over_fake(builder, std::move(ctx));
        ASSERT_TRUE(running) << running.error().message;
        platform = running->platform;
        app = std::move(running->app);
    }
    // The file the window-state extension reads at start and writes at exit, under the application
    // identifier.
    fs::path state_file() const { return data / "app.kivo.test" / ".window-state.json"; }
    // The window-state file as the extension wrote it.
    WindowStateTable saved_states() const {
        std::ifstream in(state_file());
        std::stringstream text;
        text << in.rdbuf();
        return parse_window_state_file(text.str());
    }
};

TEST_F(AppFixture, FsScopeWithNoEntriesRefusesEveryPath) {
    start(ext::make_fs_extension());
    ScopeEntries empty;
    EXPECT_FALSE(ext::fs_scope_allows(*app, {&empty}, "/etc/passwd"));
    ScopeEntries app_data;
    app_data.allow.push_back({{"path", "$APPDATA/**"}});
    app_data.deny.push_back({{"path", "$APPDATA/secret"}});
    fs::path base = data / "app.kivo.test";
    EXPECT_TRUE(ext::fs_scope_allows(*app, {&app_data}, base / "settings" / "x.json"));
    EXPECT_FALSE(ext::fs_scope_allows(*app, {&app_data}, base / "secret"));
    EXPECT_FALSE(ext::fs_scope_allows(*app, {&app_data}, base / ".." / "other"));
    EXPECT_FALSE(ext::fs_scope_allows(*app, {&app_data}, "relative/path"));
}

TEST_F(AppFixture, WindowStateIsWrittenAtExitWithTheWindowAsItWas) {
    // The window is first given a 1000x700 geometry and reported Resized, then made maximized and
    // reported StateChanged. exit(0) is what writes the file, so it must come before the reads
    // below.
    start(ext::make_window_state_extension());
    auto* window = platform->windows.front().get();
    window->geometry_ = {40, 50, 1000, 700, false, false, false, true, true, false};
    app->on_window_event(*window, PlatformHost::WindowEvent::Resized);
    window->geometry_.maximized = true;
    app->on_window_event(*window, PlatformHost::WindowEvent::StateChanged);
    app->exit(0);

    ASSERT_TRUE(fs::exists(state_file()));
    WindowStateTable table = saved_states();
    // One window means one entry, keyed "main".
    ASSERT_EQ(table.size(), 1u);
    const WindowState& s = table.at("main");
    EXPECT_EQ(s.width, 1000u);
    EXPECT_EQ(s.height, 700u);
    EXPECT_TRUE(s.maximized);
}

// A page element that takes the screen fills the window to the screen for that time; the saved
// state is the window's as it was, also when the application ends meanwhile.
TEST_F(AppFixture, APageElementsFullScreenIsNotTheWindowsState) {
    // After a 1200x800 window at x 40 is recorded, the window turns screen-sized with
    // page_fullscreen set. Neither the StateChanged nor the later Resized may replace the recorded
    // state, so the saved entry keeps 1200x800, x 40 and fullscreen false.
    start(ext::make_window_state_extension());
    auto* window = platform->windows.front().get();
    window->geometry_ = {40, 50, 1200, 800, false, false, false, true, true, false};
    app->on_window_event(*window, PlatformHost::WindowEvent::Resized);
    window->geometry_ = {0, 0, 1600, 1000, false, false, true, true, true, false};
    window->geometry_.page_fullscreen = true;
    app->on_window_event(*window, PlatformHost::WindowEvent::StateChanged);
    app->on_window_event(*window, PlatformHost::WindowEvent::Resized);
    app->exit(0);

    WindowStateTable table = saved_states();
    ASSERT_EQ(table.size(), 1u);
    const WindowState& s = table.at("main");
    EXPECT_EQ(s.width, 1200u);
    EXPECT_EQ(s.height, 800u);
    EXPECT_EQ(s.x, 40);
    EXPECT_FALSE(s.fullscreen);
}

TEST_F(AppFixture, ASavedMaximizedWindowOpensMaximizedAndAHiddenOneStillShows) {
    // The identifier folder does not exist yet in a fresh data directory, so it is made before the
    // file is written.
    fs::create_directories(state_file().parent_path());
    // The saved state says maximized, 1000 wide and hidden. After start, the window must be
    // maximized and 1000 wide, yet still visible.
    std::ofstream(state_file()) << R"({"main":{"width":1000,"height":700,"x":5,"y":6,"prev_x":5,"prev_y":6,)"
                                   R"("maximized":true,"visible":false,"decorated":true,"fullscreen":false}})";
    start(ext::make_window_state_extension());
    auto* window = platform->windows.front().get();
    EXPECT_TRUE(window->geometry_.maximized);
    EXPECT_EQ(window->geometry_.width, 1000);
    EXPECT_TRUE(window->geometry_.visible) << "a window saved hidden could never be brought back";
}

// Text that does not parse is passed over at start, and the window keeps its starting width of
// 1200. At exit the file is written again, and it then parses with an entry for "main".
TEST_F(AppFixture, AnInvalidStateFileIsIgnoredAndReplacedAtExit) {
    fs::create_directories(state_file().parent_path());
    std::ofstream(state_file()) << "{not json";
    start(ext::make_window_state_extension());
    EXPECT_EQ(platform->windows.front()->geometry_.width, 1200) << "the configured size stays";
    app->exit(0);
    std::ifstream in(state_file());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(parse_window_state_file(text.str()).count("main"), 1u);
}

}  // namespace
}  // namespace kivo::framework
