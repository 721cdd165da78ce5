// Window-state files that no save ever wrote: oversized, deeply nested, or a device. Each gives
// the empty table without a crash, and the file is not touched by reading it.
#include "fault_fixture.hpp"

#include "framework/storage/window_state.hpp"

namespace kivo::faults {
namespace {

const std::string kEntry =
    R"({"width":1200,"height":800,"x":1,"y":2,"prev_x":0,"prev_y":0,"maximized":false,"visible":true,"decorated":true,"fullscreen":false})";

class WindowStateFaults : public FaultTest {};

TEST_F(WindowStateFaults, HugeOrDeeplyNestedFilesGiveAnEmptyTable) {
    const fs::path file = app_dir() / ".window-state.json";
    // A well-formed table padded past 1 MiB, then nesting that would overflow a recursive parser.
    const std::string padded = R"({"main":)" + kEntry + R"(,"pad":")" + std::string((1 << 20) + 16, 'x') + "\"}";
    const std::string open_arrays(100'000, '[');
    const std::string closed_arrays = open_arrays + std::string(100'000, ']');
    std::string objects;
    for (int k = 0; k < 100'000; ++k) objects += R"({"main":)";
    const std::string deep_entry = R"({"main":)" + std::string(100'000, '[') + "}";
    for (const std::string* text : std::initializer_list<const std::string*>{&padded, &open_arrays, &closed_arrays, &objects, &deep_entry}) {
        write_text(file, *text);
        EXPECT_TRUE(framework::load_window_state(file).empty()) << text->size() << " bytes";
        EXPECT_TRUE(framework::parse_window_state_file(*text).empty()) << text->size() << " bytes";
        EXPECT_EQ(read_text(file), *text);
    }
    // The same entry alone is read, so the size and depth limits are what refused the others.
    write_text(file, R"({"main":)" + kEntry + "}");
    EXPECT_EQ(framework::load_window_state(file).size(), 1u);
}

TEST_F(WindowStateFaults, ADeviceOrAFolderAtThePathGivesAnEmptyTable) {
    EXPECT_TRUE(framework::load_window_state("/dev/zero").empty());
    fs::create_directories(app_dir() / ".window-state.json");
    EXPECT_TRUE(framework::load_window_state(app_dir() / ".window-state.json").empty());
    EXPECT_TRUE(fs::is_directory(app_dir() / ".window-state.json"));
}

}  // namespace
}  // namespace kivo::faults
