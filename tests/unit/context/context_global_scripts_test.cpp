// The global API scripts as compiled in: their order, and that the program carries exactly
// the scripts in the repository.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "context/global_scripts.hpp"

namespace kivo::context {
namespace {

// The file is read in binary mode so bytes compare exactly. A missing file is reported by
// EXPECT_TRUE but the test goes on with empty text.
std::string repository_file(const std::string& relative) {
    std::ifstream in(std::string(KIVO_SOURCE_DIR) + "/src/context/scripts/" + relative, std::ios::binary);
    EXPECT_TRUE(in) << relative;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A script as the repository holds it: its file, with each line `// #include "<file>"` (indented
// as the code around it) replaced by that file of the scripts folder.
std::string repository_script(std::string_view name) {
    std::string text = repository_file(std::string(name) + ".js");
    constexpr std::string_view tag = "// #include \"";
    // Each pass searches again from the start because a replacement shifts every later offset.
    // Tags brought in by an included file are expanded in later passes.
    for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag)) {
        // If no newline precedes the tag, rfind returns npos and adding 1 wraps to 0, so a tag on
        // the first line starts at offset 0.
        const std::size_t line = text.rfind('\n', at) + 1;
        const std::size_t close = text.find('"', at + tag.size());
        // When close is npos, this find also yields npos, so the single check below catches an
        // unclosed quote and a missing line end alike.
        const std::size_t end = text.find('\n', close);
        if (close == std::string::npos || end == std::string::npos) {
            ADD_FAILURE() << name << ": an include line that does not end";
            break;
        }
        // This replaces everything from the line's start through its newline with the file's text.
        // For example, "  // #include \"a.js\"\n" becomes the contents of a.js, and the
        // indentation and newline go too.
        text.replace(line, end + 1 - line, repository_file(text.substr(at + tag.size(), close - at - tag.size())));
    }
    return text;
}

TEST(GlobalScripts, SevenInTheOrderTheyRun) {
    std::vector<std::string_view> names;
    for (const GlobalScript& s : global_scripts()) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"core", "dialog", "fs", "log", "notification", "shell",
                                                     "windowState"}));
    const std::vector<std::string_view> sources = global_script_sources();
    // The ASSERT stops the test before the loop indexes beyond the shorter sequence.
    ASSERT_EQ(sources.size(), global_scripts().size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(sources[i].data(), global_scripts()[i].source.data()) << "not referenced in place: " << i;
    }
}

TEST(GlobalScripts, EmbeddedTextIsTheRepositoryFileByteForByte) {
    for (const GlobalScript& s : global_scripts()) {
        // The compiled text must equal the repository script after include expansion, so a build
        // made from stale files fails here.
        EXPECT_EQ(s.source, repository_script(s.name)) << s.name;
    }
}

TEST(GlobalScripts, CoreCreatesTheHostObjectWithItsParts) {
    const std::string_view core = global_scripts()[0].source;
    EXPECT_NE(core.find("defineProperty(window, \"__KIVO__\""), std::string_view::npos);
    for (std::string_view part : {"app", "core", "dpi", "event", "image", "menu", "mocks", "path", "tray", "webview",
                                  "webviewWindow", "window"}) {
        // The search looks for four spaces, the part name and ": ", for example "    app: ". This
        // ties the check to the object literal's layout in core.
        EXPECT_NE(core.find("    " + std::string(part) + ": "), std::string_view::npos) << part;
    }
}

TEST(GlobalScripts, EachExtensionAddsItsPartOnlyToAnExistingHostObject) {
    // subspan(1) skips core, which runs first and defines window.__KIVO__. Every other script only
    // guards for that object and extends it.
    for (const GlobalScript& s : global_scripts().subspan(1)) {
        EXPECT_NE(s.source.find("const kivo = window.__KIVO__;"), std::string_view::npos) << s.name;
        EXPECT_NE(s.source.find("typeof kivo !== \"object\""), std::string_view::npos) << s.name;
        // Each extension must define a property named exactly after its script, for example
        // "windowState", so the script name and the added part stay in step.
        EXPECT_NE(s.source.find("defineProperty(kivo, \"" + std::string(s.name) + "\""), std::string_view::npos)
            << s.name;
    }
}

}  // namespace
}  // namespace kivo::context
