/*
 * Reads and writes the hot-folder list. Each record has four text fields and one flag, and is
 * taken either as an object keyed by name or as a five-element array in field order. field_names
 * fixes that order, and field_index, text_field and set_field share the same index, so index 4 is
 * the flag. Files go through parse_hot_folder_file, which also refuses duplicate field keys.
 * load_hot_folders turns any read or parse failure into an empty list. store_hot_folders writes
 * the pretty form first and only then swaps the list into shared state under its mutex.
 */
#include "shell/hot_folder.hpp"

#include <array>
#include <optional>

#include "framework/runtime/app.hpp"
#include "shell/app_paths.hpp"
#include "framework/storage/atomic_write.hpp"
#include "framework/storage/file_io.hpp"
#include "framework/text/json_reader.hpp"

namespace kivo::shell {

using framework::DocumentRules;
using framework::fail;
using framework::found_text;
using framework::read_json_document;
using nlohmann::json;

namespace {

// This order is the array form's field order, the rendered key order and the index used by
// text_field and set_field: indices 0 to 3 are text and 4 is active.
constexpr std::array<std::string_view, 5> field_names = {"id", "watch_path", "tool_slug", "output_subfolder", "active"};

std::optional<std::size_t> field_index(std::string_view key) {
    for (std::size_t k = 0; k < field_names.size(); ++k)
        if (field_names[k] == key) return k;
    return std::nullopt;
}

// Null for index 4, which set_field then takes as the boolean active field.
std::string* text_field(HotFolder& folder, std::size_t index) {
    switch (index) {
        case 0: return &folder.id;
        case 1: return &folder.watch_path;
        case 2: return &folder.tool_slug;
        case 3: return &folder.output_subfolder;
        default: return nullptr;
    }
}

// One field's value into the record; fails with the reader's type text.
framework::Result<void> set_field(HotFolder& folder, std::size_t index, const json& value) {
    if (std::string* text = text_field(folder, index)) {
        if (!value.is_string()) return fail("json", "invalid type: " + found_text(value) + ", expected a string");
        *text = value.get<std::string>();
        return {};
    }
    // Reached only for index 4; a string such as "true" is refused, not converted.
    if (!value.is_boolean()) return fail("json", "invalid type: " + found_text(value) + ", expected a boolean");
    folder.active = value.get<bool>();
    return {};
}

void append_escaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// Both forms differ only in the whitespace between tokens.
std::string render(const std::vector<HotFolder>& folders, bool pretty) {
    // An empty list is "[]" in both forms, never "[\n]".
    if (folders.empty()) return "[]";
    // Pretty output for one record is "[", then "\n  {", each member on its own line indented four
    // spaces, then "\n  }" and "\n]"; compact output drops all of that whitespace.
    const char* record_open = pretty ? "\n  {" : "{";
    const char* member_lead = pretty ? "\n    " : "";
    const char* colon = pretty ? ": " : ":";
    const char* record_close = pretty ? "\n  }" : "}";
    std::string out = "[";
    // 160 bytes per record is only an estimate; the string still grows past it when needed.
    out.reserve(folders.size() * 160);
    for (std::size_t r = 0; r < folders.size(); ++r) {
        const HotFolder& folder = folders[r];
        if (r > 0) out += ',';
        out += record_open;
        // values has four entries, so only k below 4 may index it; k == 4 writes the active flag
        // instead.
        const std::string_view values[] = {folder.id, folder.watch_path, folder.tool_slug, folder.output_subfolder};
        for (std::size_t k = 0; k < field_names.size(); ++k) {
            if (k > 0) out += ',';
            out += member_lead;
            out += '"';
            out += field_names[k];
            out += '"';
            out += colon;
            if (k < 4)
                append_escaped(out, values[k]);
            else
                out += folder.active ? "true" : "false";
        }
        out += record_close;
    }
    out += pretty ? "\n]" : "]";
    return out;
}

}  // namespace

framework::Result<HotFolder> decode_hot_folder(const json& record, HotFolderSource source) {
    // active starts false and the text fields start empty, but every path that returns a record
    // has set all five fields.
    HotFolder folder{.active = false};
    if (record.is_object()) {
        std::array<bool, 5> seen{};
        // Unknown keys are skipped, so extra members never fail a record; the first bad type among
        // the known fields ends the decode.
        for (const auto& [key, value] : record.items()) {
            auto index = field_index(key);
            if (!index) continue;
            if (auto set = set_field(folder, *index, value); !set) return std::unexpected(set.error());
            seen[*index] = true;
        }
        // Missing fields are reported in field_names order: a record lacking both tool_slug and
        // active names tool_slug.
        for (std::size_t k = 0; k < field_names.size(); ++k)
            if (!seen[k]) return fail("json", "missing field `" + std::string(field_names[k]) + "`");
        return folder;
    }
    if (record.is_array()) {
        const std::size_t count = record.size();
        for (std::size_t k = 0; k < field_names.size(); ++k) {
            // Checking k == count stops before record[k] would read past the end. For example, a
            // three-element array fails at k == 3 with "invalid length 3".
            if (k == count)
                return fail("json",
                            "invalid length " + std::to_string(count) + ", expected struct HotFolder with 5 elements");
            if (auto set = set_field(folder, k, record[k]); !set) return std::unexpected(set.error());
        }
        // A list of more than five elements fails only after all five have been set, so a bad type
        // among the first five is reported ahead of the length. The message text depends on
        // whether the list came as an argument or from the file.
        if (count > field_names.size()) {
            if (source == HotFolderSource::Argument)
                return fail("json", "invalid length " + std::to_string(count) + ", expected fewer elements in array");
            return fail("json", "trailing elements after the five fields of struct HotFolder");
        }
        return folder;
    }
    return fail("json", "invalid type: " + found_text(record) + ", expected struct HotFolder");
}

framework::Result<std::vector<HotFolder>> decode_hot_folders(const json& list, HotFolderSource source) {
    if (!list.is_array()) return fail("json", "invalid type: " + found_text(list) + ", expected a sequence");
    std::vector<HotFolder> folders;
    folders.reserve(list.size());
    // The first failing record fails the whole list; no partial list is returned.
    for (const json& record : list) {
        auto folder = decode_hot_folder(record, source);
        if (!folder) return std::unexpected(folder.error());
        folders.push_back(std::move(*folder));
    }
    return folders;
}

framework::Result<std::vector<HotFolder>> parse_hot_folder_file(std::string_view text) {
    DocumentRules rules;
    // Records sit directly inside the list, at depth 2.
    rules.on_repeated_key = [](std::size_t depth, const std::string& key) -> std::optional<std::string> {
        // Depth 2 holds a record's own members. Repeated unknown keys, and repeated keys at other
        // depths, get nothing back and so are let through.
        if (depth == 2 && field_index(key)) return "duplicate field `" + key + "`";
        return std::nullopt;
    };
    auto document = read_json_document(text, rules);
    if (!document) return std::unexpected(document.error());
    return decode_hot_folders(*document, HotFolderSource::File);
}

std::string hot_folders_pretty(const std::vector<HotFolder>& folders) { return render(folders, true); }
std::string hot_folders_compact(const std::vector<HotFolder>& folders) { return render(folders, false); }

// A missing, unreadable or malformed file each gives an empty list, which looks the same as an
// empty store.
std::vector<HotFolder> load_hot_folders(const framework::App& app) {
    auto text = framework::read_regular_file(hot_folders_path(app));
    if (!text) return {};
    auto folders = parse_hot_folder_file(*text);
    if (!folders) return {};
    return std::move(*folders);
}

framework::Result<void> store_hot_folders(framework::App& app, std::vector<HotFolder> folders) {
    // The file is written before memory changes, so a failed write returns here with the shared
    // list untouched.
    if (auto written = framework::atomic_write(hot_folders_path(app), hot_folders_pretty(folders)); !written)
        return written;
    // With no HotFolderState registered, the file is still written and success is returned.
    if (auto* state = app.state().try_get<HotFolderState>()) {
        std::lock_guard lock(state->mutex);
        state->folders.swap(folders);
    }
    // The old list leaves with `folders` here, after the lock is released.
    return {};
}

}  // namespace kivo::shell
