#pragma once
#include <string_view>

#include "framework/runtime/app.hpp"

namespace kivo::shell {

// Runs once when the application is ready: builds and sets the menu, listens to its events
// and loads the hot-folder list into HotFolderState.
framework::Result<void> setup_handler(framework::App& app);

// The menu's events: "kivo Website" opens the product web site; every other item, nothing.
void handle_menu_event(framework::App& app, std::string_view item_id);

// The application menu: kivo, File, Edit, Window, Help.
framework::Result<framework::Menu> build_app_menu();

}  // namespace kivo::shell
