// The per-tool settings reader with any file content. A file it refuses answers {} and stays as
// it was; a document it accepts saves again to a file that reads back as the same value.
#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "shell/app_paths.hpp"
#include "framework/storage/file_io.hpp"
#include "framework/text/utf8_text.hpp"
#include "framework/text/json_reader.hpp"
#include "shell/tool_settings.hpp"

namespace {

using kivo::fuzz::require;
using nlohmann::json;

// One TempApp lives for the whole run, so every input reuses the same app directory and overwrites
// the same settings file.
kivo::fuzz::TempApp<>& app() {
    static kivo::fuzz::TempApp<> a;
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The fixture is placed under settings_dir with the tool name, the file that the loads and
    // stores for "fuzz-tool" are expected to use.
    const auto file = kivo::shell::settings_dir(app().handle()) / "fuzz-tool.json";
    {
        // Binary mode keeps every byte as given, including NULs and carriage returns.
        std::FILE* f = std::fopen(file.c_str(), "wb");
        require(f != nullptr, "the fixture file can be written");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    // The reader's verdict on the raw text is the reference that the command's answer is compared
    // against.
    auto document = kivo::framework::read_json_document(text);
    const json loaded = kivo::shell::load_tool_settings(app().handle(), "fuzz-tool");
    // Loading must not rewrite or repair the file. This is checked before the accept-or-refuse
    // split, so both paths are covered.
    require(kivo::framework::read_regular_file(file).value_or("") == text, "a read leaves the file as it was");
    if (!document) {
        require(loaded == json::object(), "a refused file reads as {}", loaded.dump());
        return 0;
    }
    require(loaded == *document, "the command answers the document the reader accepted");
    require(kivo::framework::is_valid_utf8(text) && !text.starts_with("\xEF\xBB\xBF") &&
                text.find('\0') == std::string_view::npos,
            "an accepted file is UTF-8 without a mark or a NUL byte");

    require(kivo::shell::store_tool_settings(app().handle(), "fuzz-tool", *document).has_value(),
            "an accepted document can be saved");
    const std::string saved = kivo::framework::read_regular_file(file).value_or("");
    const json back = kivo::shell::load_tool_settings(app().handle(), "fuzz-tool");
    require(back == *document, "the saved document reads back equal", saved);
    // Storing the value just loaded must give byte-identical text, so equal values always
    // serialise the same way.
    require(kivo::shell::store_tool_settings(app().handle(), "fuzz-tool", back).has_value() &&
                kivo::framework::read_regular_file(file).value_or("") == saved,
            "saving what was read writes the same text");
    return 0;
}
