#pragma once
// The hot-folder records: folders the user wants watched, each with the tool to apply and the
// subfolder for the results. The shell stores and returns the list; it watches nothing itself.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/runtime/error.hpp"

namespace kivo::framework {
class App;
}

namespace kivo::shell {

struct HotFolder {
    std::string id, watch_path, tool_slug, output_subfolder;
    bool active;

    bool operator==(const HotFolder&) const = default;
};

// The application's managed copy of the list: replaced by the setup hook with the stored list
// and after each successful save. The lock is held only for the swap, never during file work.
struct HotFolderState {
    std::mutex mutex;
    std::vector<HotFolder> folders;
};

// Where a list comes from decides two details of the reader: a file's text is read as written,
// so a key given twice in a record is an error there, while a call's argument object has already
// kept the last of repeated keys; and only an argument explains a record array that is too long.
enum class HotFolderSource { File, Argument };

// The list in a JSON tree: an array whose elements are records in object or array form.
framework::Result<std::vector<HotFolder>> decode_hot_folders(const nlohmann::json& list, HotFolderSource source);
// One record.
framework::Result<HotFolder> decode_hot_folder(const nlohmann::json& record, HotFolderSource source);

// The hot-folder file's text as a list: empty on any fault (not UTF-8, a byte-order mark, not
// JSON, nested deeper than 128 levels, anything but blanks after the list, a key repeated in a
// record, or any record breaking the rules), so one bad record never yields half a list.
framework::Result<std::vector<HotFolder>> parse_hot_folder_file(std::string_view text);

// The pretty form of the file (two-space indent, no final line break, "[]" when empty) and the
// compact form the page gets; both list a record's members in field order.
std::string hot_folders_pretty(const std::vector<HotFolder>& folders);
std::string hot_folders_compact(const std::vector<HotFolder>& folders);

// The stored list, or an empty one when it cannot be had. Never fails.
std::vector<HotFolder> load_hot_folders(const framework::App& app);

// Writes the list whole (the application data directory must exist) and, once it is on disk,
// swaps it into HotFolderState. On failure neither the file nor the state changes.
framework::Result<void> store_hot_folders(framework::App& app, std::vector<HotFolder> folders);

}  // namespace kivo::shell
