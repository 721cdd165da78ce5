#pragma once
// One JSON document of settings per tool, in settings/<tool>.json of the application data
// directory. The shell gives the document no structure of its own: any JSON value is stored.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/runtime/error.hpp"

namespace kivo::framework {
class App;
}

namespace kivo::shell {

// One or more of a-z, 0-9 and "-". The slug names a file, so nothing else may pass: no dots,
// separators or blanks that could lead outside the settings folder.
bool is_tool_slug(std::string_view tool);
std::string invalid_tool_slug_text(std::string_view tool);

// The stored value, or {} when the file is missing, unreadable or not a valid document.
// The slug must already have been checked.
nlohmann::json load_tool_settings(const framework::App& app, std::string_view tool);

// Replaces the tool's document with `settings` in the pretty form (object members ordered by key
// at every depth). The slug must already have been checked.
framework::Result<void> store_tool_settings(const framework::App& app, std::string_view tool,
                                            const nlohmann::json& settings);

}  // namespace kivo::shell
