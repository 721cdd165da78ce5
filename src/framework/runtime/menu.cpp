/*
 * Builds menus as plain data. Predefined items take their text, accelerator and action from one
 * table indexed by kind. Every element the application leaves unnamed gets an identifier from a
 * process-wide counter. `MenuBuilder` rejects duplicate identifiers across the whole menu.
 * Listeners for chosen items are kept under a mutex and called from a snapshot.
 */
#include "framework/runtime/menu.hpp"

#include <array>
#include <atomic>
#include <set>

namespace kivo::framework {
namespace {

// Indexed by PredefinedKind; keep the order of the enumeration.
constexpr std::array<PredefinedInfo, 15> predefined_table{{
    {"", "", PredefinedAction::None},                                // Separator
    {"_About", "", PredefinedAction::None},                          // About: no metadata, nothing to show
    {"_Hide", "<Control>h", PredefinedAction::HideWindow},           // Hide
    {"Hide _Others", "<Control><Alt>h", PredefinedAction::None},     // HideOthers
    {"Show _All", "", PredefinedAction::None},                       // ShowAll
    {"_Quit", "", PredefinedAction::Quit},                           // Quit
    {"_Close Window", "<Control>w", PredefinedAction::CloseWindow},  // CloseWindow
    {"_Undo", "<Control>z", PredefinedAction::None},                 // Undo
    {"_Redo", "<Control>y", PredefinedAction::None},                 // Redo
    {"Cu_t", "<Control>x", PredefinedAction::Cut},                   // Cut
    {"_Copy", "<Control>c", PredefinedAction::Copy},                 // Copy
    {"_Paste", "<Control>v", PredefinedAction::Paste},               // Paste
    {"Select _All", "<Control>a", PredefinedAction::SelectAll},      // SelectAll
    {"_Minimize", "<Control>m", PredefinedAction::Minimize},         // Minimize
    {"Ma_ximize", "", PredefinedAction::Maximize},                   // Maximize
}};
// Adding a kind without adding its table row fails compilation instead of indexing past the table.
static_assert(predefined_table.size() == static_cast<size_t>(PredefinedKind::Maximize) + 1);

// The counter is atomic, so builders used on different threads still draw distinct numbers.
std::atomic<unsigned long long> menu_id_counter{0};

}  // namespace

// `at` throws for a value outside the enumeration rather than reading out of range.
const PredefinedInfo& predefined_info(PredefinedKind kind) { return predefined_table.at(static_cast<size_t>(kind)); }

// The counter is pre-incremented, so the first identifier is "kivo-menu-1".
std::string next_menu_id() { return "kivo-menu-" + std::to_string(++menu_id_counter); }

MenuItem predefined_item(PredefinedKind kind) {
    const PredefinedInfo& info = predefined_info(kind);
    MenuItem item;
    item.type = MenuItem::Type::Predefined;
    item.kind = kind;
    // Each call draws a fresh identifier, so two Copy items in one menu still differ.
    item.id = next_menu_id();
    item.text = std::string(info.text);
    // An empty accelerator in the table leaves the item without one (nullopt).
    if (!info.accelerator.empty()) item.accelerator = std::string(info.accelerator);
    return item;
}

MenuItemBuilder& MenuItemBuilder::id(std::string id) {
    id_ = std::move(id);
    return *this;
}

Result<MenuItem> MenuItemBuilder::build() const {
    if (text_.empty()) return fail("menu", "a menu item needs a text");
    // An identifier given explicitly must not be empty; an unset one is generated.
    if (id_ && id_->empty()) return fail("menu", "menu item \"" + text_ + "\" has an empty identifier");
    MenuItem item;
    item.type = MenuItem::Type::Custom;
    item.id = id_ ? *id_ : next_menu_id();
    item.text = text_;
    return item;
}

SubmenuBuilder& SubmenuBuilder::item(PredefinedKind kind) {
    items_.push_back(predefined_item(kind));
    return *this;
}

SubmenuBuilder& SubmenuBuilder::custom(MenuItem item) {
    items_.push_back(std::move(item));
    return *this;
}

Result<Submenu> SubmenuBuilder::build() const {
    if (text_.empty()) return fail("menu", "a submenu needs a text");
    // Every build draws a new identifier and copies the items, so building twice gives two
    // distinct submenus.
    return Submenu{next_menu_id(), text_, true, items_};
}

MenuBuilder& MenuBuilder::submenu(Submenu submenu) {
    submenus_.push_back(std::move(submenu));
    return *this;
}

Result<Menu> MenuBuilder::build() const {
    if (submenus_.empty()) return fail("menu", "a menu needs at least one submenu");
    Menu menu{next_menu_id(), submenus_};
    // The menu's own identifier counts too. The views point into `menu`, which is not modified
    // before it is returned. An application identifier such as "kivo-menu-2" that collides with a
    // generated one is caught here.
    std::set<std::string_view> seen{menu.id};
    auto unique = [&](const std::string& id) -> Result<void> {
        if (!seen.insert(id).second) return fail("menu", "menu identifier \"" + id + "\" is used twice");
        return {};
    };
    for (const Submenu& s : menu.submenus) {
        if (auto r = unique(s.id); !r) return std::unexpected(r.error());
        for (const MenuItem& i : s.items) {
            if (auto r = unique(i.id); !r) return std::unexpected(r.error());
        }
    }
    return menu;
}

void MenuEventListeners::append(Listener listener) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(std::move(listener));
}

void MenuEventListeners::emit(std::string_view id) const {
    std::vector<Listener> snapshot;
    {
        std::lock_guard lock(mutex_);
        // Listeners are copied under the lock and called outside it, so a listener may call
        // `append` without deadlocking; the one it adds first hears the next event.
        snapshot = listeners_;
    }
    for (const Listener& l : snapshot) l(id);
}

}  // namespace kivo::framework
