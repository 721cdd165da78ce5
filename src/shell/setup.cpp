/*
 * Builds the application menu from predefined items plus one custom item and installs it when the
 * application is ready. setup_handler sets the menu, adds a listener that sends item ids to
 * handle_menu_event, and seeds HotFolderState with the stored list. Each builder step returns a
 * Result, and the first failure ends setup with that error. The menu is set before the hot-folder
 * list is loaded, so a menu failure leaves the state unfilled.
 */
#include "shell/setup.hpp"

#include <mutex>

#include "context/settings.hpp"
#include "framework/ext/shell.hpp"
#include "framework/runtime/fatal.hpp"
#include "shell/hot_folder.hpp"

namespace kivo::shell {

using framework::MenuBuilder;
using framework::MenuItemBuilder;
using framework::PredefinedKind;
using framework::SubmenuBuilder;

framework::Result<framework::Menu> build_app_menu() {
    using K = PredefinedKind;
    // The product submenu, with the system's predefined items grouped by separators.
    auto product = SubmenuBuilder("kivo")
                       .item(K::About)
                       .separator()
                       .item(K::Hide)
                       .item(K::HideOthers)
                       .item(K::ShowAll)
                       .separator()
                       .item(K::Quit)
                       .build();
    if (!product) return std::unexpected(product.error());
    auto file = SubmenuBuilder("File").item(K::CloseWindow).build();
    if (!file) return std::unexpected(file.error());
    auto edit = SubmenuBuilder("Edit")
                    .item(K::Undo)
                    .item(K::Redo)
                    .separator()
                    .item(K::Cut)
                    .item(K::Copy)
                    .item(K::Paste)
                    .item(K::SelectAll)
                    .build();
    if (!edit) return std::unexpected(edit.error());
    auto window = SubmenuBuilder("Window").item(K::Minimize).item(K::Maximize).separator().build();
    if (!window) return std::unexpected(window.error());
    // The id "open_website" is the one handle_menu_event matches, so it must change in both places
    // together.
    auto website = MenuItemBuilder("kivo Website").id("open_website").build();
    if (!website) return std::unexpected(website.error());
    auto help = SubmenuBuilder("Help").custom(std::move(*website)).build();
    if (!help) return std::unexpected(help.error());
    return MenuBuilder()
        .submenu(std::move(*product))
        .submenu(std::move(*file))
        .submenu(std::move(*edit))
        .submenu(std::move(*window))
        .submenu(std::move(*help))
        .build();
}

framework::Result<void> setup_handler(framework::App& app) {
    auto menu = build_app_menu();
    if (!menu) return std::unexpected(menu.error());
    if (auto r = app.set_menu(std::move(*menu)); !r) return r;
    // The listener holds a reference to app, so it stays valid only while the app lives.
    app.menu_listeners().append([&app](std::string_view id) { handle_menu_event(app, id); });

    // The file is read before the lock is taken, so the mutex guards only the swap.
    std::vector<HotFolder> folders = load_hot_folders(app);
    // try_get gives null when HotFolderState is not managed, and the loaded list is then dropped
    // without an error.
    if (auto* state = app.state().try_get<HotFolderState>()) {
        std::lock_guard lock(state->mutex);
        state->folders = std::move(folders);
    }
    return {};
}

void handle_menu_event(framework::App& app, std::string_view item_id) {
    if (item_id != "open_website") return;
    auto* shell = dynamic_cast<framework::ext::ShellExtension*>(app.extension("shell"));
    // A missing shell extension means the registrations in run_shell_with are wrong, not that the
    // run hit a passing failure.
    if (!shell) framework::fatal("the shell extension is not registered");
    // The product's own address: no open-pattern check, and nothing to report if no browser
    // takes it.
    (void)shell->open(app, std::string(context::settings::website_url), std::nullopt);
}

}  // namespace kivo::shell
