// The application's routing of page calls, events, drops and menu items, over a backend that
// runs no toolkit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_platform.hpp"
#include "framework/runtime/app.hpp"

namespace kivo::framework {
namespace {

namespace fs = std::filesystem;
using test::FakePlatform;

// Builds the one grant every command in make_context receives: Local context, window pattern
// "main". The routing cases show that a window labelled "other" or a page of another origin gets
// nothing from it.
Grant local_main_grant() {
    Grant g;
    g.context = Grant::Context::Local;
    g.windows.push_back(*GlobPattern::compile("main"));
    return g;
}

// Builds a context with one window "main" at "hub/index.html", version 1.0.3, and an asset allow
// list that defaults to "**". Commands not in the list below, such as "echo|shout" and
// "window|set_title", are refused by the ACL before any handler runs.
Context make_context(std::vector<std::string> scope = {"**"}) {
    Context ctx;
    ctx.config.product_name = "kivo";
    ctx.config.identifier = "app.kivo.test";
    WindowConfig main;
    main.label = "main";
    main.url = "hub/index.html";
    ctx.config.app.windows.push_back(main);
    ctx.config.app.security.asset_protocol.scope_allow = std::move(scope);
    ctx.package_info.name = "kivo";
    ctx.package_info.version = *SemVer::parse("1.0.3");
    // "missing|thing" is granted although no extension carries it out. This lets the routing cases
    // tell "not found" apart from "not allowed by ACL".
    for (auto [ext, cmd] : {std::pair{"echo", "say"}, {"echo", "silent"}, {"event", "listen"}, {"app", "version"},
                            {"missing", "thing"}, {"window", "inner_size"}, {"window", "outer_size"},
                            {"webview", "webview_size"}})
        ctx.capabilities.resolved.allowed[CommandKey{ext, cmd}].push_back(local_main_grant());
    return ctx;
}

// An extension that answers with its command's name, or never answers for "silent".
class EchoExtension final : public Extension {
public:
    // The tag prefixes every "say" answer, so two extensions that both report the name "echo" can
    // be told apart by what they answer.
    explicit EchoExtension(std::string tag = "echo") : tag_(std::move(tag)) {}
    std::string name() const override { return "echo"; }
    // "say" answers "<tag>:say" at once, counting the call and recording how many grants came with
    // it. "silent" takes the responder and returns answered_later, so the router waits for an
    // answer that never comes.
    CommandTable commands() override {
        return {
            {"say",
             [this](CommandCall& c) -> CommandResult {
                 calls++;
                 last_grants = c.grants.size();
                 return nlohmann::json(tag_ + ":say");
             }},
            // Takes the responder and lets it go unanswered.
            {"silent",
             [this](CommandCall& c) -> CommandResult {
                 calls++;
                 // The moved-out responder is destroyed when this lambda returns, without being
                 // called. AnExtensionThatNeverAnswersStillSettlesThePromise expects the call to
                 // be settled as a rejection all the same.
                 Responder dropped = std::move(c.responder);
                 return answered_later;
             }},
        };
    }
    // Counted so the menu test can check that Quit reaches extensions exactly once.
    void on_exit(App&) override { exits++; }
    std::string tag_;
    int calls = 0;
    size_t last_grants = 0;
    int exits = 0;
};

// One settlement as the responder gave it: ok separates resolve from reject, and json is the raw
// answer text.
struct Answer {
    bool ok;
    std::string json;
};

// Builds an app with one EchoExtension and one page command, then runs it over the fake platform.
// platform and echo are non-owning pointers into what the builder and the running app hold.
struct Harness {
    FakePlatform* platform = nullptr;
    EchoExtension* echo = nullptr;
    std::unique_ptr<App> app;
    int handler_calls = 0;

    // The scope is passed through as the asset allow list. The drop test passes an empty one so
    // that nothing is admitted until a drop.
    explicit Harness(std::vector<std::string> scope = {"**"}) {
        AppBuilder builder;
        auto ext = std::make_unique<EchoExtension>();
        echo = ext.get();
        builder.plugin(std::move(ext));
        // The handler answers raw JSON text, so the page receives "[]" verbatim; handler_calls
        // shows whether routing reached it.
        builder.page_commands({{"get_hot_folders", [this](CommandCall&) -> CommandResult {
                                    handler_calls++;
                                    return JsonText{"[]"};
                                }}});
        auto running = test::run_over_fake(builder, make_context(std::move(scope)));
        EXPECT_TRUE(running.has_value()) << running.error().message;
        platform = running->platform;
        app = std::move(running->app);
    }

    // Sends one IPC request, using the window label for both the window and the webview. Only an
    // answer given before on_ipc returns is seen; otherwise "<no answer>" stays in place.
    Answer call(std::string name, std::string origin = "kivo://localhost", std::string window = "main",
                std::string body = "{}") {
        Answer out{false, "<no answer>"};
        PlatformHost::IpcRequest req;
        req.name = std::move(name);
        req.body = InvokeBody::json(std::move(body));
        // An empty origin leaves req.origin unset, so the "" routing case tests a request with no
        // origin at all.
        if (!origin.empty()) req.origin = origin;
        req.window_label = window;
        req.webview_label = window;
        app->on_ipc(std::move(req), Responder([&](bool ok, std::string text) { out = {ok, std::move(text)}; }));
        return out;
    }
};

TEST(AppRouting, EachCallGetsTheAnswerOfItsRoute) {
    struct Case {
        std::string name, origin, window;
        bool ok;
        std::string answer;
        int extension_calls, handler_calls;
    };
    const std::vector<Case> cases = {
        {"get_hot_folders", "kivo://localhost", "main", true, "[]", 0, 1},
        {"Get_hot_folders", "kivo://localhost", "main", false, "\"Command Get_hot_folders not found\"", 0, 0},
        {"echo|say", "kivo://localhost", "main", true, "\"echo:say\"", 1, 0},
        {"echo|shout", "kivo://localhost", "main", false, "\"Command echo|shout not allowed by ACL\"", 0, 0},
        {"window|set_title", "kivo://localhost", "main", false, "\"Command window|set_title not allowed by ACL\"", 0, 0},
        // Granted, but nobody carries the command out.
        {"missing|thing", "kivo://localhost", "main", false, "\"Command missing|thing not found\"", 0, 0},
        // A window other than "main", and pages of any other origin, get nothing, the shell's
        // own commands included.
        {"echo|say", "kivo://localhost", "other", false, "\"Command echo|say not allowed by ACL\"", 0, 0},
        {"echo|say", "http://127.0.0.1:8000", "main", false, "\"Command echo|say not allowed by ACL\"", 0, 0},
        {"get_hot_folders", "null", "main", false, "\"Command get_hot_folders not allowed by ACL\"", 0, 0},
        {"get_hot_folders", "", "main", false, "\"Command get_hot_folders not allowed by ACL\"", 0, 0},
        {"get_hot_folders", "kivo://localhost.evil", "main", false, "\"Command get_hot_folders not allowed by ACL\"", 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh harness per case keeps both call counters at zero before each call.
        Harness h;
        Answer a = h.call(c.name, c.origin, c.window);
        EXPECT_EQ(a.ok, c.ok) << c.name << " from " << c.origin;
        EXPECT_EQ(a.json, c.answer) << c.name << " from " << c.origin;
        EXPECT_EQ(h.echo->calls, c.extension_calls) << c.name;
        EXPECT_EQ(h.handler_calls, c.handler_calls) << c.name;
    }
}

// The page is 1200 x 800 inside an outer frame of 1202 x 853. inner_size and webview_size both
// answer the page area, and outer_size answers the frame. The keys come out in alphabetical order,
// height before width.
TEST(AppRouting, SizeQueriesAnswerThePagesAreaAndTheWholeWindow) {
    Harness h;
    auto* window = h.platform->windows.front().get();
    // A menu bar and the window manager's frame around a page of 1200 x 800.
    window->geometry_.width = 1200;
    window->geometry_.height = 800;
    window->geometry_.outer_width = 1202;
    window->geometry_.outer_height = 853;
    const std::string page = R"({"height":800,"width":1200})";
    EXPECT_EQ(h.call("window|inner_size").json, page);
    EXPECT_EQ(h.call("webview|webview_size").json, page);
    EXPECT_EQ(h.call("window|outer_size").json, R"({"height":853,"width":1202})");
}

TEST(AppRouting, AnExtensionThatNeverAnswersStillSettlesThePromise) {
    Harness h;
    // The responder is dropped inside the handler, so the settlement has already happened by the
    // time call returns.
    Answer a = h.call("echo|silent");
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.json, "<no answer>");
}

TEST(AppRouting, CoreGroupsAnswerFromTheContext) {
    Harness h;
    EXPECT_EQ(h.call("app|version").json, "\"1.0.3\"");
    // listen answers with the handler number it was given, 7. An event name containing a space is
    // rejected.
    Answer listen = h.call("event|listen", "kivo://localhost", "main", R"({"event":"drag-drop","handler":7})");
    EXPECT_TRUE(listen.ok);
    EXPECT_EQ(listen.json, "7");
    Answer bad = h.call("event|listen", "kivo://localhost", "main", R"({"event":"no spaces","handler":7})");
    EXPECT_FALSE(bad.ok);
}

TEST(AppBuilding, ARepeatedExtensionNameReplacesTheEarlierOne) {
    AppBuilder builder;
    // Both extensions report the name "echo", so the second registration replaces the first and
    // the answer carries the tag "second".
    builder.plugin(std::make_unique<EchoExtension>("first")).plugin(std::make_unique<EchoExtension>("second"));
    auto app = builder.build(make_context(), std::make_unique<FakePlatform>());
    ASSERT_TRUE(app);
    (*app)->run();
    std::string answer;
    // Fields in order: command name, JSON body, origin, window label, webview label.
    PlatformHost::IpcRequest req{"echo|say", InvokeBody::json("{}"), "kivo://localhost", "main", "main"};
    (*app)->on_ipc(std::move(req), Responder([&](bool, std::string t) { answer = t; }));
    EXPECT_EQ(answer, "\"second:say\"");
}

TEST(AppBuilding, ASecondValueOfOneManagedTypeFailsTheBuild) {
    struct Counter { int n = 0; };
    AppBuilder builder;
    // Registering the same type twice is caught at build time, not when the value is first used.
    builder.manage<Counter>().manage<Counter>();
    auto app = builder.build(make_context(), std::make_unique<FakePlatform>());
    ASSERT_FALSE(app);
    EXPECT_NE(app.error().message.find("already managed"), std::string::npos);
}

TEST(AppStartup, AFailingSetupHookEndsTheProcessWithStatus101) {
    // EXPECT_EXIT runs this in a child process, so the exit with status 101 does not end the test
    // binary. The setup error's text follows the "Failed to setup app: " prefix on stderr.
    auto run = [] {
        AppBuilder builder;
        builder.setup([](App&) -> Result<void> { return fail("menu", "the menu could not be built"); });
        auto app = builder.build(make_context(), std::make_unique<FakePlatform>());
        (*app)->run();
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(101), "Failed to setup app: the menu could not be built");
}

TEST(AppStartup, AWindowThatCannotBeCreatedEndsTheProcessWithStatus101) {
    auto run = [] {
        auto p = std::make_unique<FakePlatform>();
        // The fake's window creation fails with "no display", which run reports the same way a
        // failing setup hook is reported.
        p->fail_windows = true;
        AppBuilder builder;
        auto app = builder.build(make_context(), std::move(p));
        (*app)->run();
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(101), "Failed to setup app: no display");
}

TEST(AppEvents, EventsReachOnlyListeningPagesOfTheApplicationOrigin) {
    Harness h;
    // window->scripts records each script the fake window evaluates; one script there means one
    // delivered event.
    auto* window = h.platform->windows.front().get();
    h.app->emit("drag-drop", {{"paths", {"/a"}}});
    EXPECT_TRUE(window->scripts.empty()) << "nobody listens yet";

    h.call("event|listen", "kivo://localhost", "main", R"({"event":"drag-drop","handler":1})");
    h.app->emit("drag-drop", {{"paths", {"/a"}}});
    ASSERT_EQ(window->scripts.size(), 1u);
    EXPECT_NE(window->scripts[0].find("\"/a\""), std::string::npos);

    // The window was navigated away: dropped paths must not reach that page.
    window->url_ = "http://127.0.0.1:8000/";
    h.app->emit("drag-drop", {{"paths", {"/b"}}});
    EXPECT_EQ(window->scripts.size(), 1u);
}

TEST(AppEvents, ADroppedPathJoinsTheAssetScopeBeforeThePageHearsOfIt) {
    // The temporary folder holds a file, a nested file and a PDF. The pid in its name keeps
    // concurrent runs apart.
    fs::path dir = fs::temp_directory_path() / ("kivo-drop-" + std::to_string(::getpid()));
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "a.txt") << "a";
    std::ofstream(dir / "sub" / "b.txt") << "b";
    std::ofstream(dir / "file.pdf") << "%PDF";

    Harness h(std::vector<std::string>{});
    auto* window = h.platform->windows.front().get();
    h.call("event|listen", "kivo://localhost", "main", R"({"event":"drag-drop","handler":1})");
    bool allowed_when_delivered = false;
    // Runs when the event script reaches the page, so the flag shows whether the drop admitted the
    // file before delivery rather than after.
    window->on_script = [&](const std::string&) {
        allowed_when_delivered = h.app->asset_scope().is_allowed(dir / "file.pdf");
    };
    EXPECT_FALSE(h.app->asset_scope().is_allowed(dir / "file.pdf"));
    h.app->on_drag(*window, PlatformHost::DragKind::Drop, {(dir / "file.pdf").string()}, 10, 20);
    EXPECT_TRUE(allowed_when_delivered);

    // A folder admits its own entries, not those of its subfolders.
    h.app->on_drag(*window, PlatformHost::DragKind::Drop, {dir.string()}, 10, 20);
    EXPECT_TRUE(h.app->asset_scope().is_allowed(dir / "a.txt"));
    EXPECT_FALSE(h.app->asset_scope().is_allowed(dir / "sub" / "b.txt"));
    fs::remove_all(dir);
}

// Four predefined items and one custom item with id "open_website". The predefined ids are read
// back from sub.items because predefined_item chooses them.
TEST(AppMenu, PredefinedItemsActAndCustomItemsReachTheListeners) {
    Harness h;
    auto* window = h.platform->windows.front().get();
    Menu menu;
    Submenu sub;
    sub.text = "Test";
    for (auto kind : {PredefinedKind::Hide, PredefinedKind::Copy, PredefinedKind::About, PredefinedKind::Quit})
        sub.items.push_back(predefined_item(kind));
    auto custom = MenuItemBuilder("kivo Website").id("open_website").build();
    ASSERT_TRUE(custom);
    sub.items.push_back(*custom);
    menu.submenus.push_back(sub);
    ASSERT_TRUE(h.app->set_menu(menu));
    std::vector<std::string> heard;
    // Listeners receive the id of each activated item they are given.
    h.app->menu_listeners().append([&](std::string_view id) { heard.emplace_back(id); });

    h.app->on_menu(sub.items[0].id);  // Hide
    EXPECT_FALSE(window->geometry_.visible);
    h.app->on_menu(sub.items[1].id);  // Copy
    EXPECT_EQ(window->edits, std::vector<EditCommand>{EditCommand::Copy});
    h.app->on_menu(sub.items[2].id);  // About: nothing
    h.app->on_menu("open_website");
    // Hide, Copy and About came first but were not heard, so predefined items are acted on without
    // reaching the listeners.
    EXPECT_EQ(heard, std::vector<std::string>{"open_website"});
    EXPECT_EQ(h.platform->quits, 0);
    h.app->on_menu(sub.items[3].id);  // Quit
    EXPECT_EQ(h.platform->quits, 1);
    // Quit ends the loop with status 0 after on_exit has run on each extension.
    EXPECT_EQ(h.platform->quit_code_, 0);
    EXPECT_EQ(h.echo->exits, 1) << "extensions see the exit before the loop ends";
}

TEST(AppLifecycle, TheLastWindowClosedEndsTheLoopWithStatus0) {
    Harness h;
    auto* window = h.platform->windows.front().get();
    // Destroying the only window asks the platform to quit with 0 and removes "main" from the
    // app's window table.
    h.app->on_window_event(*window, PlatformHost::WindowEvent::Destroyed);
    EXPECT_EQ(h.platform->quits, 1);
    EXPECT_EQ(h.platform->quit_code_, 0);
    EXPECT_EQ(h.app->window("main"), nullptr);
}

}  // namespace
}  // namespace kivo::framework
