// The setup hook: the application menu as the user sees it, the web-site item, and the
// hot-folder list loaded into the managed state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../framework/fake_platform.hpp"
#include "framework/ext/shell.hpp"
#include "shell/hot_folder.hpp"
#include "shell/setup.hpp"

namespace kivo::shell {
namespace {

namespace fs = std::filesystem;
using framework::MenuItem;
using framework::PredefinedKind;

// Renders a menu item as a short label so a whole submenu compares as a list of strings. Custom
// items become text#id, and predefined items are named by their kind. The final "?" is reached
// only for a kind outside the listed enumerators.
std::string describe(const MenuItem& item) {
    if (item.type == MenuItem::Type::Custom) return item.text + "#" + item.id;
    switch (item.kind) {
        case PredefinedKind::Separator: return "---";
        case PredefinedKind::About: return "About";
        case PredefinedKind::Hide: return "Hide";
        case PredefinedKind::HideOthers: return "Hide Others";
        case PredefinedKind::ShowAll: return "Show All";
        case PredefinedKind::Quit: return "Quit";
        case PredefinedKind::CloseWindow: return "Close Window";
        case PredefinedKind::Undo: return "Undo";
        case PredefinedKind::Redo: return "Redo";
        case PredefinedKind::Cut: return "Cut";
        case PredefinedKind::Copy: return "Copy";
        case PredefinedKind::Paste: return "Paste";
        case PredefinedKind::SelectAll: return "Select All";
        case PredefinedKind::Minimize: return "Minimize";
        case PredefinedKind::Maximize: return "Maximize";
    }
    return "?";
}

// Checks each submenu's title, its items in order and that it is enabled. Separators count as
// items, so Window ends with one.
TEST(AppMenu, SubmenusAndItemsInTheirOrder) {
    auto menu = build_app_menu();
    ASSERT_TRUE(menu) << menu.error().message;
    std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"kivo", {"About", "---", "Hide", "Hide Others", "Show All", "---", "Quit"}},
        {"File", {"Close Window"}},
        {"Edit", {"Undo", "Redo", "---", "Cut", "Copy", "Paste", "Select All"}},
        {"Window", {"Minimize", "Maximize", "---"}},
        {"Help", {"kivo Website#open_website"}},
    };
    ASSERT_EQ(menu->submenus.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(menu->submenus[i].text, expected[i].first);
        std::vector<std::string> items;
        for (const auto& item : menu->submenus[i].items) items.push_back(describe(item));
        EXPECT_EQ(items, expected[i].second) << expected[i].first;
        EXPECT_TRUE(menu->submenus[i].enabled);
    }
}

// Each test gets its own data folder, named by process id and test name, so runs and tests never
// share files.
struct SetupFixture : testing::Test {
    fs::path data = fs::temp_directory_path() /
                    ("kivo-setup-" + std::to_string(::getpid()) + "-" +
                     testing::UnitTest::GetInstance()->current_test_info()->name());
    test::FakePlatform* platform = nullptr;
    std::unique_ptr<framework::App> app;

    void SetUp() override {
        // Removing first clears leftovers from an earlier run that stopped before TearDown.
        // Pointing XDG_DATA_HOME at the folder places the app's data directory under it.
        fs::remove_all(data);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(data); }

    // Writes under the folder named by the identifier that start() sets in the config, which is
    // where the setup hook looks for the list.
    void write_hot_folders(const std::string& text) {
        fs::create_directories(data / "app.kivo.desktop");
        std::ofstream(data / "app.kivo.desktop" / "hot-folders.json") << text;
    }

    // HotFolderState is managed on the builder before setup_handler is registered, so the hook has
    // a state to load the list into. The app runs over the fake platform, which records menus and
    // opened URLs for the assertions.
    void start() {
        framework::Context ctx;
        ctx.config.identifier = "app.kivo.desktop";
        ctx.config.app.windows.push_back(framework::WindowConfig{});
        ctx.config.app.security.asset_protocol.scope_allow = {"**"};
        ctx.config.plugins = {{"shell", {{"open", true}}}};
        framework::AppBuilder builder;
        builder.plugin(framework::ext::make_shell_extension());
        builder.manage<HotFolderState>();
        builder.setup(setup_handler);
        auto running = test::run_over_fake(builder, std::move(ctx));
        ASSERT_TRUE(running) << running.error().message;
        platform = running->platform;
        app = std::move(running->app);
    }

    // Locks the state's mutex to read the ids. This assumes start() has run, because state is
    // dereferenced without a null check.
    std::vector<std::string> state_ids() {
        auto* state = app->state().try_get<HotFolderState>();
        std::lock_guard lock(state->mutex);
        std::vector<std::string> ids;
        for (const auto& f : state->folders) ids.push_back(f.id);
        return ids;
    }
};

// Object and array forms may be mixed, and their order in the file is kept in the state. The menu
// is still set exactly once.
TEST_F(SetupFixture, TheHotFolderFileFillsTheStateInFileOrder) {
    write_hot_folders(R"([
  {"id": "b", "watch_path": "/w/b", "tool_slug": "compress-pdf", "output_subfolder": "processed", "active": true},
  ["a", "/w/a", "merge-pdf", "out", false]
])");
    start();
    EXPECT_EQ(state_ids(), (std::vector<std::string>{"b", "a"}));
    ASSERT_EQ(platform->menus.size(), 1u) << "the menu is set once";
}

// A record missing active refuses the whole file, so the state stays empty, yet start() still
// succeeds.
TEST_F(SetupFixture, AnInvalidHotFolderFileLeavesTheStateEmpty) {
    write_hot_folders(R"([{"id": "b", "watch_path": "/w/b", "tool_slug": "x", "output_subfolder": "p"}])");
    start();
    EXPECT_TRUE(state_ids().empty());
}

// Menu events must match the item id exactly. A trailing underscore or a different case opens
// nothing, and only the exact id opens one https URL.
TEST_F(SetupFixture, OnlyTheWebsiteItemOpensTheProductSite) {
    start();
    app->menu_listeners().emit("open_website_");
    app->menu_listeners().emit("Open_website");
    EXPECT_TRUE(platform->opened.empty());
    app->menu_listeners().emit("open_website");
    ASSERT_EQ(platform->opened.size(), 1u);
    EXPECT_TRUE(platform->opened[0].starts_with("https://")) << platform->opened[0];
}

}  // namespace
}  // namespace kivo::shell
