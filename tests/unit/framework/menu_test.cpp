/*
 * Tests the menu builders, the table of predefined items and the menu event listeners.
 * SubmenuBuilder, MenuItemBuilder and MenuBuilder each chain calls and finish with build, which
 * returns a result that is false on refusal and carries error().message. Built items and submenus
 * are dereferenced and passed into the next builder up, so a menu is assembled from the bottom.
 * predefined_info gives each PredefinedKind its text, accelerator and action, and a submenu item
 * built from a kind is expected to copy that text and accelerator.
 */
#include "framework/runtime/menu.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace kivo::framework;
using Kind = PredefinedKind;

namespace {

// Collects the kind of each item in order. A non-predefined item fails the test without stopping
// it, and separators show up here as Predefined items of Kind::Separator.
std::vector<Kind> kinds(const Submenu& s) {
    std::vector<Kind> out;
    for (const auto& i : s.items) {
        EXPECT_EQ(i.type, MenuItem::Type::Predefined);
        out.push_back(i.kind);
    }
    return out;
}

}  // namespace

TEST(Menu, ApplicationMenuKeepsSubmenusItemsAndSeparatorsInOrder) {
    // item adds predefined kinds and separator adds a separator item, and both keep the order of
    // the calls, as the checks below show.
    auto product = SubmenuBuilder("kivo")
                       .item(Kind::About).separator().item(Kind::Hide).item(Kind::HideOthers)
                       .item(Kind::ShowAll).separator().item(Kind::Quit)
                       .build();
    auto file = SubmenuBuilder("File").item(Kind::CloseWindow).build();
    auto edit = SubmenuBuilder("Edit")
                    .item(Kind::Undo).item(Kind::Redo).separator().item(Kind::Cut).item(Kind::Copy)
                    .item(Kind::Paste).item(Kind::SelectAll)
                    .build();
    auto window = SubmenuBuilder("Window").item(Kind::Minimize).item(Kind::Maximize).separator().build();
    // id gives the custom item the identifier that the Help check and the id loop look for;
    // unnamed items get generated ones.
    auto website = MenuItemBuilder("kivo Website").id("open_website").build();
    ASSERT_TRUE(product && file && edit && window && website);
    auto help = SubmenuBuilder("Help").custom(*website).build();
    ASSERT_TRUE(help);
    // Submenus keep the order in which they are added, which the texts check below relies on.
    auto menu = MenuBuilder().submenu(*product).submenu(*file).submenu(*edit).submenu(*window).submenu(*help).build();
    ASSERT_TRUE(menu) << menu.error().message;

    std::vector<std::string> texts;
    for (const auto& s : menu->submenus) {
        texts.push_back(s.text);
        EXPECT_TRUE(s.enabled);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"kivo", "File", "Edit", "Window", "Help"}));
    EXPECT_EQ(kinds(menu->submenus[0]), (std::vector<Kind>{Kind::About, Kind::Separator, Kind::Hide, Kind::HideOthers,
                                                           Kind::ShowAll, Kind::Separator, Kind::Quit}));
    EXPECT_EQ(kinds(menu->submenus[1]), (std::vector<Kind>{Kind::CloseWindow}));
    EXPECT_EQ(kinds(menu->submenus[2]), (std::vector<Kind>{Kind::Undo, Kind::Redo, Kind::Separator, Kind::Cut,
                                                           Kind::Copy, Kind::Paste, Kind::SelectAll}));
    // The Window submenu ends with its separator.
    EXPECT_EQ(kinds(menu->submenus[3]), (std::vector<Kind>{Kind::Minimize, Kind::Maximize, Kind::Separator}));

    const auto& help_items = menu->submenus[4].items;
    ASSERT_EQ(help_items.size(), 1u);
    EXPECT_EQ(help_items[0].type, MenuItem::Type::Custom);
    EXPECT_EQ(help_items[0].id, "open_website");
    EXPECT_EQ(help_items[0].text, "kivo Website");
    EXPECT_TRUE(help_items[0].enabled);
    EXPECT_FALSE(help_items[0].accelerator);

    // Every element the shell left unnamed has a framework identifier, all distinct.
    std::set<std::string> ids{menu->id};
    // count starts at 1 for the menu's own id. Each submenu and each item adds one, so the set is
    // only as large as count when no identifier repeats. For example, 5 submenus and 18 items give
    // 24.
    size_t count = 1;
    for (const auto& s : menu->submenus) {
        ids.insert(s.id);
        ++count;
        for (const auto& i : s.items) {
            ids.insert(i.id);
            ++count;
            if (i.id != "open_website") {
                // rfind with position 0 only tests for a prefix, so every generated identifier
                // must begin with "kivo-menu-".
                EXPECT_EQ(i.id.rfind("kivo-menu-", 0), 0u) << i.id;
            }
        }
    }
    EXPECT_EQ(ids.size(), count);
}

// Each row is checked twice: once in the predefined_info table, and once on an item built from
// that kind. Only the HideWindow, Quit, CloseWindow, Minimize and Maximize actions take the key.
TEST(Menu, PredefinedItemsTakeTheTablesTextAndAccelerator) {
    struct Case {
        Kind kind;
        const char* text;
        const char* accelerator;  // "" for none
        PredefinedAction action;
        bool takes_key;  // typed, the key acts on the window instead of reaching the page
    } cases[] = {
        {Kind::About, "_About", "", PredefinedAction::None, false},
        {Kind::Hide, "_Hide", "<Control>h", PredefinedAction::HideWindow, true},
        {Kind::HideOthers, "Hide _Others", "<Control><Alt>h", PredefinedAction::None, false},
        {Kind::ShowAll, "Show _All", "", PredefinedAction::None, false},
        {Kind::Quit, "_Quit", "", PredefinedAction::Quit, true},
        {Kind::CloseWindow, "_Close Window", "<Control>w", PredefinedAction::CloseWindow, true},
        {Kind::Undo, "_Undo", "<Control>z", PredefinedAction::None, false},
        {Kind::Redo, "_Redo", "<Control>y", PredefinedAction::None, false},
        {Kind::Cut, "Cu_t", "<Control>x", PredefinedAction::Cut, false},
        {Kind::Copy, "_Copy", "<Control>c", PredefinedAction::Copy, false},
        {Kind::Paste, "_Paste", "<Control>v", PredefinedAction::Paste, false},
        {Kind::SelectAll, "Select _All", "<Control>a", PredefinedAction::SelectAll, false},
        {Kind::Minimize, "_Minimize", "<Control>m", PredefinedAction::Minimize, true},
        {Kind::Maximize, "Ma_ximize", "", PredefinedAction::Maximize, true},
        {Kind::Separator, "", "", PredefinedAction::None, false},
    };
    for (const auto& c : cases) {
        const PredefinedInfo& info = predefined_info(c.kind);
        EXPECT_EQ(info.text, c.text);
        EXPECT_EQ(info.accelerator, c.accelerator) << c.text;
        EXPECT_EQ(info.action, c.action) << c.text;
        EXPECT_EQ(predefined_action_takes_key(info.action), c.takes_key) << c.text;

        auto sub = SubmenuBuilder("S").item(c.kind).build();
        ASSERT_TRUE(sub);
        const MenuItem& item = sub->items.at(0);
        EXPECT_EQ(item.text, c.text);
        // accelerator is optional, and value_or("") turns "none" into the table's "" so the two
        // can be compared.
        EXPECT_EQ(item.accelerator.value_or(""), c.accelerator);
    }
}

TEST(Menu, BuildersRefuseWhatCannotBeShownOrTold) {
    // An item needs both text and an id, and a submenu needs text. A menu needs at least one
    // submenu.
    EXPECT_FALSE(MenuItemBuilder("").id("x").build());
    EXPECT_FALSE(MenuItemBuilder("Text").id("").build());
    EXPECT_FALSE(SubmenuBuilder("").item(Kind::Quit).build());
    EXPECT_FALSE(MenuBuilder().build());

    auto a = MenuItemBuilder("A").id("same").build();
    auto b = MenuItemBuilder("B").id("same").build();
    ASSERT_TRUE(a && b);
    auto one = SubmenuBuilder("One").custom(*a).build();
    auto two = SubmenuBuilder("Two").custom(*b).build();
    ASSERT_TRUE(one && two);
    // Two submenus whose items share the id "same" make MenuBuilder refuse, and its error message
    // names that id.
    auto dup = MenuBuilder().submenu(*one).submenu(*two).build();
    ASSERT_FALSE(dup);
    EXPECT_NE(dup.error().message.find("same"), std::string::npos);
    // The same submenu twice repeats its identifier too.
    EXPECT_FALSE(MenuBuilder().submenu(*one).submenu(*one).build());

    // An unnamed item gets a fresh identifier each time.
    auto x = MenuItemBuilder("X").build();
    // Building twice from the same text still gives two different non-empty ids.
    auto y = MenuItemBuilder("X").build();
    ASSERT_TRUE(x && y);
    EXPECT_NE(x->id, y->id);
    EXPECT_FALSE(x->id.empty());
}

TEST(MenuEventListeners, EmitsToAllInOrderAndAListenerMayAppend) {
    MenuEventListeners listeners;
    std::vector<std::string> heard;
    // Emitting with no listeners does nothing.
    listeners.emit("nobody listens");
    listeners.append([&](std::string_view id) { heard.push_back("1:" + std::string(id)); });
    listeners.append([&](std::string_view id) {
        heard.push_back("2:" + std::string(id));
        // The listener appended during the "first" emit does not hear that emit. It hears the next
        // one, after the two listeners that came before it.
        if (id == "first") listeners.append([&](std::string_view id2) { heard.push_back("3:" + std::string(id2)); });
    });
    listeners.emit("first");
    EXPECT_EQ(heard, (std::vector<std::string>{"1:first", "2:first"}));
    heard.clear();
    listeners.emit("open_website");
    EXPECT_EQ(heard, (std::vector<std::string>{"1:open_website", "2:open_website", "3:open_website"}));
}
