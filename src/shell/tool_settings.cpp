/*
 * Stores one JSON document per tool under a file named after its slug. is_tool_slug is the guard
 * that callers apply before load_tool_settings or store_tool_settings builds a path. Loads fall
 * back to an empty object, and saves go through atomic_write.
 */
#include "shell/tool_settings.hpp"

#include "shell/app_paths.hpp"
#include "framework/storage/atomic_write.hpp"
#include "framework/storage/file_io.hpp"
#include "framework/text/json_reader.hpp"

namespace kivo::shell {

namespace {

std::filesystem::path settings_file(const framework::App& app, std::string_view tool) {
    // The slug "pdf-merge" maps to settings_dir(app)/"pdf-merge.json".
    return settings_dir(app) / (std::string(tool) + ".json");
}

}  // namespace

bool is_tool_slug(std::string_view tool) {
    if (tool.empty()) return false;
    // Upper-case letters, dots, slashes and every byte of a multi-byte UTF-8 character fail this
    // test.
    for (char c : tool)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

std::string invalid_tool_slug_text(std::string_view tool) {
    // The slug is quoted so the page sees it exactly as sent, even when it is empty.
    return "invalid tool slug: " + framework::json_quoted(tool) + " (expected lower-case letters, digits and hyphens)";
}

nlohmann::json load_tool_settings(const framework::App& app, std::string_view tool) {
    auto text = framework::read_regular_file(settings_file(app, tool));
    if (!text) return nlohmann::json::object();
    auto value = framework::read_json_document(*text);
    if (!value) return nlohmann::json::object();
    return std::move(*value);
}

// With the replace handler, invalid UTF-8 in a string is written as U+FFFD instead of making dump
// throw.
framework::Result<void> store_tool_settings(const framework::App& app, std::string_view tool,
                                            const nlohmann::json& settings) {
    // nlohmann's objects keep their members ordered by key, which is the order the file lists.
    std::string text = settings.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return framework::atomic_write(settings_file(app, tool), text);
}

}  // namespace kivo::shell
