// The window-state file reader with any file content. A table it reads serialises to text that
// parses back to the same table, with every entry's ten members in their fixed order; the file
// loader gives the same table as the reader, and nothing for a file above its size limit.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/storage/window_state.hpp"
#include "fuzz_support.hpp"

namespace {

using kivo::fuzz::require;

const std::filesystem::path& folder() {
    static kivo::fuzz::TempApp<> app;
    return app.root();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto table = kivo::framework::parse_window_state_file(text);
    require(table.empty() || text.find('\0') == std::string_view::npos, "a file with a NUL byte is malformed");

    const std::string written = kivo::framework::serialize_window_state_table(table);
    require(kivo::framework::parse_window_state_file(written) == table, "a table re-serialises to text that parses back equal",
            written);
    require(kivo::framework::serialize_window_state_table(kivo::framework::parse_window_state_file(written)) == written,
            "serialising is stable");
    const auto doc = nlohmann::ordered_json::parse(written, nullptr, false);
    require(doc.is_object() && doc.size() == table.size(), "the text is one object with an entry per label", written);
    const char* order[] = {"width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated", "fullscreen"};
    for (const auto& entry : doc.items()) {
        require(entry.value().is_object() && entry.value().size() == 10, "an entry has exactly ten members", written);
        std::size_t at = 0;
        for (const auto& member : entry.value().items()) require(member.key() == order[at++], "members come in order", written);
    }

    // Through the file, as the extension reads it at setup and writes it at exit.
    require(kivo::framework::save_window_state(folder(), ".window-state.json", table).has_value(), "a table can be saved");
    require(kivo::framework::load_window_state(folder() / ".window-state.json") == table, "a saved table loads back equal");
    {
        std::FILE* f = std::fopen((folder() / "input.json").c_str(), "wb");
        require(f != nullptr, "the fixture file can be written");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    require(kivo::framework::load_window_state(folder() / "input.json") == table, "the loader reads what the reader reads");
    return 0;
}
