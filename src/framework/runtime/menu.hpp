#pragma once
// The application menu as plain data: submenus of predefined items (by kind) and custom items
// (by identifier). The platform layer renders it and reports a chosen item's identifier to the
// menu-event listeners; the predefined items' texts, accelerators and actions come from one
// table, `predefined_info`.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/runtime/error.hpp"

namespace kivo::framework {

enum class PredefinedKind {
    Separator,
    About,
    Hide,
    HideOthers,
    ShowAll,
    Quit,
    CloseWindow,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Minimize,
    Maximize,
};

// What the platform layer does when a predefined item is chosen.
enum class PredefinedAction { None, HideWindow, Quit, CloseWindow, Cut, Copy, Paste, SelectAll, Minimize, Maximize };

struct PredefinedInfo {
    std::string_view text;         // "_" marks the mnemonic; empty for a separator
    std::string_view accelerator;  // accelerator syntax of the toolkit ("<Control>h"); empty: none
    PredefinedAction action;
};

const PredefinedInfo& predefined_info(PredefinedKind kind);

// Whether an item's accelerator is taken from the page when typed. Only the items that act on
// the window take it; the others show their key and leave it to the page, which edits for
// itself (undo, redo, cut, copy, paste, select all) and may use the keys for shortcuts of its own.
constexpr bool predefined_action_takes_key(PredefinedAction action) {
    switch (action) {
        case PredefinedAction::HideWindow:
        case PredefinedAction::Quit:
        case PredefinedAction::CloseWindow:
        case PredefinedAction::Minimize:
        case PredefinedAction::Maximize: return true;
        case PredefinedAction::None:
        case PredefinedAction::Cut:
        case PredefinedAction::Copy:
        case PredefinedAction::Paste:
        case PredefinedAction::SelectAll: return false;
    }
    return false;
}

struct MenuItem {
    enum class Type { Predefined, Custom } type = Type::Custom;
    PredefinedKind kind = PredefinedKind::Separator;  // meaningful for a predefined item only
    std::string id;
    std::string text;
    bool enabled = true;
    std::optional<std::string> accelerator;
};

struct Submenu {
    std::string id;
    std::string text;
    bool enabled = true;
    std::vector<MenuItem> items;
};

struct Menu {
    std::string id;
    std::vector<Submenu> submenus;
};

// An identifier the framework chooses for an element the application left unnamed:
// "kivo-menu-<n>", counting up from 1 over the life of the process.
std::string next_menu_id();

// A predefined item with the table's text and accelerator and a framework identifier.
MenuItem predefined_item(PredefinedKind kind);

class MenuItemBuilder {
public:
    explicit MenuItemBuilder(std::string text) : text_(std::move(text)) {}
    MenuItemBuilder& id(std::string id);
    // Fails on an empty text or an empty identifier; without `id` the framework assigns one.
    Result<MenuItem> build() const;

private:
    std::string text_;
    std::optional<std::string> id_;
};

class SubmenuBuilder {
public:
    explicit SubmenuBuilder(std::string text) : text_(std::move(text)) {}
    SubmenuBuilder& item(PredefinedKind kind);
    SubmenuBuilder& separator() { return item(PredefinedKind::Separator); }
    SubmenuBuilder& custom(MenuItem item);
    // Fails on an empty text. The submenu gets a framework identifier.
    Result<Submenu> build() const;

private:
    std::string text_;
    std::vector<MenuItem> items_;
};

class MenuBuilder {
public:
    MenuBuilder& submenu(Submenu submenu);
    // Fails with no submenus, or when two elements share an identifier (a menu event names
    // its item by identifier alone).
    Result<Menu> build() const;

private:
    std::vector<Submenu> submenus_;
};

// The application-wide menu-event handlers, called in the order they were appended.
class MenuEventListeners {
public:
    using Listener = std::function<void(std::string_view id)>;
    void append(Listener listener);
    // Calls every listener appended so far; a listener may append another, which hears the
    // next event.
    void emit(std::string_view id) const;

private:
    mutable std::mutex mutex_;
    std::vector<Listener> listeners_;
};

}  // namespace kivo::framework
