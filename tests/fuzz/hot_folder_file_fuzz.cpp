// The hot-folder file reader with any file content. A file it accepts is valid UTF-8 and saves
// again, through the real store, to a file that reads back as the same list; a file it refuses
// gives the empty list and is left as it was.
#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "framework/storage/file_io.hpp"
#include "framework/text/utf8_text.hpp"
#include "shell/hot_folder.hpp"
#include "framework/text/json_reader.hpp"

namespace {

using kivo::fuzz::require;
using kivo::shell::HotFolder;

kivo::fuzz::TempApp<kivo::shell::HotFolderState>& app() {
    static kivo::fuzz::TempApp<kivo::shell::HotFolderState> a;
    return a;
}

void write_file(const std::filesystem::path& path, std::string_view text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    require(f != nullptr, "the fixture file can be written");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto file = app().app_dir() / "hot-folders.json";
    write_file(file, text);

    auto parsed = kivo::shell::parse_hot_folder_file(text);
    const auto loaded = kivo::shell::load_hot_folders(app().handle());
    require(loaded == (parsed ? *parsed : std::vector<HotFolder>{}), "the load is the reader's list, or empty");
    if (!parsed) {
        require(kivo::framework::read_regular_file(file).value_or("") == text, "a refused file is left as it was");
        return 0;
    }
    require(kivo::framework::is_valid_utf8(text) && !text.starts_with("\xEF\xBB\xBF") &&
                text.find('\0') == std::string_view::npos,
            "an accepted file is UTF-8 without a mark or a NUL byte");

    // Saved again through the store, the list reads back equal, in both of its forms.
    require(kivo::shell::store_hot_folders(app().handle(), *parsed).has_value(), "an accepted list can be saved");
    const std::string pretty = kivo::framework::read_regular_file(file).value_or("");
    require(pretty == kivo::shell::hot_folders_pretty(*parsed), "the store writes the pretty form");
    require(kivo::shell::load_hot_folders(app().handle()) == *parsed, "the saved list reads back equal", pretty);
    require(kivo::shell::hot_folders_pretty(kivo::shell::load_hot_folders(app().handle())) == pretty,
            "a second save writes the same text");
    {
        std::lock_guard lock(app().registry().try_get<kivo::shell::HotFolderState>()->mutex);
        require(app().registry().try_get<kivo::shell::HotFolderState>()->folders == *parsed, "the managed list is the saved one");
    }

    // The page's compact form is plain JSON of the same records, members in field order.
    const auto compact = nlohmann::ordered_json::parse(kivo::shell::hot_folders_compact(*parsed), nullptr, false);
    require(compact.is_array() && compact.size() == parsed->size(), "the compact form is an array of the records");
    for (std::size_t k = 0; k < parsed->size(); ++k) {
        const auto& record = compact[k];
        const HotFolder& folder = (*parsed)[k];
        require(record.is_object() && record.size() == 5, "a record has five members");
        const char* order[] = {"id", "watch_path", "tool_slug", "output_subfolder", "active"};
        std::size_t at = 0;
        for (const auto& item : record.items()) require(item.key() == order[at++], "members come in field order");
        require(record["id"] == folder.id && record["watch_path"] == folder.watch_path &&
                    record["tool_slug"] == folder.tool_slug && record["output_subfolder"] == folder.output_subfolder &&
                    record["active"] == folder.active,
                "the compact form holds the record's values");
    }
    return 0;
}
