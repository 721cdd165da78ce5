/*
 * Tests the window-state store from four sides: parsing saved JSON text into a table of per-label
 * WindowState entries, writing the table back out, saving and loading it through a folder, and the
 * tracker that turns window events into table updates. Parse tests build their text with
 * entry_with, which writes the ten members in a fixed order and can change or drop one. Any
 * malformed entry must empty the whole table. File tests work inside a TempDir that is deleted at
 * the end, and tracker tests feed a WindowStateTracker a series of events and then compare the
 * resulting entry or RestorePlan.
 */
#include "framework/storage/window_state.hpp"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/storage/atomic_write.hpp"

namespace fs = std::filesystem;
using namespace kivo::framework;

namespace {

const char* const main_entry = R"({"main": {"width": 1200, "height": 800, "x": 10, "y": -20,
    "prev_x": 5, "prev_y": 6, "maximized": true, "visible": true, "decorated": false, "fullscreen": false}})";

// Builds one entry object with all ten members. The named member gets value in place of its
// default, or is left out when value is empty. A name that matches no key, such as "", gives the
// defaults unchanged. For example, entry_with("x", "-7") gives
// {"width":1200,"height":800,"x":-7,...}.
std::string entry_with(const std::string& member, const std::string& value) {
    std::string members[][2] = {{"width", "1200"},   {"height", "800"},  {"x", "1"},        {"y", "2"},
                                {"prev_x", "3"},     {"prev_y", "4"},    {"maximized", "false"},
                                {"visible", "true"}, {"decorated", "true"}, {"fullscreen", "false"}};
    std::string out = "{";
    for (auto& [k, v] : members) {
        // Only the named member can be dropped, and only when value is empty. This lets the
        // malformed cases build an entry that is missing exactly one member.
        if (k == member && value.empty()) continue;  // left out
        // A size above 1 means at least one member follows the opening brace. The comma goes in
        // front of every member except the first, even when the first member was dropped.
        if (out.size() > 1) out += ",";
        out += "\"" + k + "\":" + (k == member ? value : v);
    }
    return out + "}";
}

// Reads in binary mode and all at once, so the bytes on disk can be compared exactly with the
// serialiser's output.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives each test its own fresh directory under the system temp path, and deletes it along with
// everything inside when the test ends.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "kivo-ws-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in tmpl's writable buffer with a unique suffix and creates
        // that directory.
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(WindowStateParse, ReadsAWellFormedEntry) {
    auto table = parse_window_state_file(main_entry);
    ASSERT_EQ(table.size(), 1u);
    // The order is width, height, x, y, prev_x, prev_y, maximized, visible, decorated, fullscreen,
    // the same order as main_entry.
    WindowState want{1200, 800, 10, -20, 5, 6, true, true, false, false};
    EXPECT_EQ(table.at("main"), want);
}

TEST(WindowStateParse, KeepsEntriesOfOtherLabels) {
    // The "other" entry differs from "main" only in x, so the checks below show that each label
    // keeps its own values.
    std::string text = "{\"main\":" + entry_with("", "") + ",\"other\":" + entry_with("x", "-7") + "}";
    auto table = parse_window_state_file(text);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at("other").x, -7);
    EXPECT_EQ(table.at("main").x, 1);
}

TEST(WindowStateParse, ExtremesOfEachRangeAreAccepted) {
    std::string text = "{\"main\":" + entry_with("width", "4294967295") + ",\"b\":" + entry_with("x", "-2147483648") +
                       ",\"c\":" + entry_with("y", "2147483647") + "}";
    auto table = parse_window_state_file(text);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.at("main").width, 4294967295u);
    EXPECT_EQ(table.at("b").x, INT32_MIN);
    EXPECT_EQ(table.at("c").y, INT32_MAX);
}

// Every case must give an empty table, not a partial one. The last case shows that a single bad
// entry also throws away the good entry "a" beside it.
TEST(WindowStateParse, AnythingMalformedGivesAnEmptyTable) {
    std::string good = entry_with("", "");
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty text", ""},
        {"not JSON", "{\"main\": {"},
        {"trailing garbage", "{} x"},
        {"array at top", "[" + good + "]"},
        {"string at top", "\"main\""},
        {"entry not an object", "{\"main\": 5}"},
        {"missing member", "{\"main\":" + entry_with("prev_y", "") + "}"},
        {"wrong type: string width", "{\"main\":" + entry_with("width", "\"1200\"") + "}"},
        {"wrong type: number for a flag", "{\"main\":" + entry_with("visible", "1") + "}"},
        {"wrong type: null", "{\"main\":" + entry_with("x", "null") + "}"},
        {"fractional size", "{\"main\":" + entry_with("height", "800.5") + "}"},
        {"size written as a float", "{\"main\":" + entry_with("height", "800.0") + "}"},
        {"negative width", "{\"main\":" + entry_with("width", "-1") + "}"},
        {"width 2^32", "{\"main\":" + entry_with("width", "4294967296") + "}"},
        {"x below int32", "{\"main\":" + entry_with("x", "-2147483649") + "}"},
        {"y above int32", "{\"main\":" + entry_with("y", "2147483648") + "}"},
        {"beyond 64 bits", "{\"main\":" + entry_with("width", "18446744073709551616") + "}"},
        {"NUL then text", "{\"main\":" + good + "}" + std::string(1, '\0') + " and more"},
        {"NUL then blanks", "{\"main\":" + good + "}" + std::string(1, '\0') + "\n"},
        {"one bad entry among good ones", "{\"a\":" + good + ",\"main\":" + entry_with("fullscreen", "\"no\"") + "}"},
    };
    // The case name is printed when a check fails, which identifies the input without printing its
    // bytes.
    for (const auto& c : cases) {
        EXPECT_TRUE(parse_window_state_file(c.text).empty()) << c.name;
    }
}

TEST(WindowStateParse, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    // Nested inside an extra member of a valid entry, so only the depth rule can refuse it.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Removes the entry's closing brace so that "extra" becomes an eleventh member of the same
    // entry. The two closing braces then end the entry and the outer object.
    std::string text = "{\"main\":" + entry_with("", "");
    text.pop_back();
    text += ",\"extra\":" + deep + "}}";
    EXPECT_TRUE(parse_window_state_file(text).empty());

    // Nesting 100 levels deep is within the limit, so the same layout is accepted and the unknown
    // "extra" member is ignored.
    std::string shallow = std::string(100, '[') + std::string(100, ']');
    text = "{\"main\":" + entry_with("", "");
    text.pop_back();
    text += ",\"extra\":" + shallow + "}}";
    EXPECT_EQ(parse_window_state_file(text).size(), 1u);
}

TEST(WindowStateSerialize, WritesTheTenMembersInOrderAndRoundTrips) {
    // The second label has quotes in it and an all-default state, so the round trip also covers
    // escaping a label.
    WindowStateTable table{{"main", {1200, 800, -3, 4, 5, -6, true, false, true, false}},
                           {"a \"quoted\" label", {}}};
    std::string text = serialize_window_state_table(table);

    const char* expected_main =
        "  \"main\": {\n"
        "    \"width\": 1200,\n"
        "    \"height\": 800,\n"
        "    \"x\": -3,\n"
        "    \"y\": 4,\n"
        "    \"prev_x\": 5,\n"
        "    \"prev_y\": -6,\n"
        "    \"maximized\": true,\n"
        "    \"visible\": false,\n"
        "    \"decorated\": true,\n"
        "    \"fullscreen\": false\n"
        "  }";
    EXPECT_NE(text.find(expected_main), std::string::npos) << text;
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.back(), '}');  // no final line break
    // Parsing the serialised text must give back the same table, quoted label included.
    EXPECT_EQ(parse_window_state_file(text), table);
    // An empty table is written as exactly "{}", with no whitespace inside the braces.
    EXPECT_EQ(serialize_window_state_table({}), "{}");
    // Never throws on a label that is not UTF-8.
    EXPECT_NO_THROW(serialize_window_state_table({{"bad\xff", {}}}));
}

// The nested folders do not exist yet, so save_window_state must create the whole path before it
// writes the file.
TEST(WindowStateFile, SaveCreatesTheFolderAndLoadReadsItBack) {
    TempDir tmp;
    fs::path dir = tmp.path / "data" / "app.kivo.desktop";
    WindowStateTable table{{"main", {1300, 900, 40, 50, 0, 0, false, true, true, false}}};
    ASSERT_TRUE(save_window_state(dir, ".window-state.json", table));
    EXPECT_EQ(load_window_state(dir / ".window-state.json"), table);
    // The file on disk must match the serialiser's output byte for byte, so saving adds nothing of
    // its own.
    EXPECT_EQ(read(dir / ".window-state.json"), serialize_window_state_table(table));
    // Nothing left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(WindowStateFile, LoadGivesAnEmptyTableForMissingDirectoryOrOversizedFiles) {
    TempDir tmp;
    EXPECT_TRUE(load_window_state(tmp.path / "missing.json").empty());
    // A path that names a directory is not read as a file.
    EXPECT_TRUE(load_window_state(tmp.path).empty());  // a directory, not a file
    // Permission 0600 lets only the owner read and write the FIFO. No process ever opens it for
    // writing.
    ASSERT_EQ(mkfifo((tmp.path / "fifo").c_str(), 0600), 0);
    EXPECT_TRUE(load_window_state(tmp.path / "fifo").empty());  // returns at once, no writer needed

    // A valid table padded with whitespace past the cap.
    std::string big = std::string(main_entry) + std::string(max_window_state_file_size, ' ');
    // The padding alone is as large as the cap, so the file goes past it by main_entry's length
    // even though its content would parse.
    std::ofstream(tmp.path / "big.json") << big;
    EXPECT_TRUE(load_window_state(tmp.path / "big.json").empty());
    // Read by its length: a NUL byte does not end the file.
    std::ofstream(tmp.path / "nul.json") << main_entry << std::string(1, '\0') << "x";
    // After the NUL comes "x", which counts as trailing text after the JSON, just like the "NUL
    // then text" parse case.
    EXPECT_TRUE(load_window_state(tmp.path / "nul.json").empty());
    std::ofstream(tmp.path / "ok.json") << main_entry;
    EXPECT_EQ(load_window_state(tmp.path / "ok.json").size(), 1u);
}

// The first save must succeed so that there is an existing file whose bytes can be checked after
// the failed save.
TEST(WindowStateFile, AFailedSaveLeavesTheOldFileIntact) {
    TempDir tmp;
    fs::path file = tmp.path / ".window-state.json";
    WindowStateTable old_table{{"main", {1200, 800, 1, 2, 3, 4, false, true, true, false}}};
    ASSERT_TRUE(save_window_state(tmp.path, ".window-state.json", old_table));
    std::string before = read(file);

    // A directory standing where the temporary file would go makes the write fail.
    fs::create_directory(atomic_temp_path(file));
    WindowStateTable new_table{{"main", {640, 480, 0, 0, 0, 0, true, true, true, false}}};
    auto r = save_window_state(tmp.path, ".window-state.json", new_table);
    ASSERT_FALSE(r);
    // The message includes the operating-system error number in the form "(os error N)".
    EXPECT_NE(r.error().message.find("(os error "), std::string::npos) << r.error().message;
    // The failed save must leave the earlier file exactly as it was.
    EXPECT_EQ(read(file), before);
    EXPECT_TRUE(fs::is_directory(atomic_temp_path(file)));  // not ours to remove

    // The folder cannot be created where a file stands.
    std::ofstream(tmp.path / "plain") << "x";
    // The target folder path is an existing regular file.
    EXPECT_FALSE(save_window_state(tmp.path / "plain", ".window-state.json", new_table));
    // A name that is not a plain file name.
    EXPECT_FALSE(save_window_state(tmp.path, "../escape.json", new_table));
    // An empty file name is refused, just as the "../" path above is.
    EXPECT_FALSE(save_window_state(tmp.path, "", new_table));
}

// The file has a width that is a string and is missing every other member, so loading gives an
// empty table.
TEST(WindowStateFile, AnInvalidFileIsIgnoredAndReplacedAtTheNextSave) {
    TempDir tmp;
    fs::path file = tmp.path / ".window-state.json";
    std::ofstream(file) << "{\"main\": {\"width\": \"wide\"}}";
    WindowStateTracker tracker(load_window_state(file));
    EXPECT_TRUE(tracker.table().empty());
    tracker.ensure_entry("main");
    tracker.on_resized("main", 1200, 800);
    // The save overwrites the invalid file, and the reread below finds a valid entry.
    ASSERT_TRUE(save_window_state(tmp.path, ".window-state.json", tracker.table()));
    auto reread = load_window_state(file);
    ASSERT_EQ(reread.size(), 1u);
    EXPECT_EQ(reread.at("main").width, 1200u);
}

namespace {

// Starts a tracker whose table holds a single "main" entry with the given state.
WindowStateTracker tracker_with(WindowState s) { return WindowStateTracker({{"main", s}}); }

}  // namespace

TEST(WindowStateTracker, NormalWindowTakesMovesAndResizes) {
    auto t = tracker_with({1200, 800, 0, 0, 0, 0, false, true, true, false});
    t.on_moved("main", 100, -50);
    t.on_resized("main", 1000, 700);
    // A 0x0 size is not recorded, so the entry keeps 1000x700 from the event before.
    t.on_resized("main", 0, 0);  // minimized: no size to come back to
    EXPECT_EQ(t.table().at("main"), (WindowState{1000, 700, 100, -50, 0, 0, false, true, true, false}));
}

// While maximized, moves and resizes are not recorded. Maximizing copies the current x and y into
// prev_x and prev_y, and width and height keep their size from before maximizing.
TEST(WindowStateTracker, MaximizingKeepsThePriorPositionAndIgnoresItsGeometry) {
    auto t = tracker_with({1200, 800, 0, 0, 0, 0, false, true, true, false});
    t.on_moved("main", 300, 200);
    t.on_maximized_changed("main", true);
    t.on_moved("main", 0, 0);           // the maximized window's place
    t.on_resized("main", 1920, 1080);   // and its size
    const WindowState& s = t.table().at("main");
    EXPECT_TRUE(s.maximized);
    EXPECT_EQ((std::pair{s.x, s.y}), (std::pair{300, 200}));
    EXPECT_EQ((std::pair{s.prev_x, s.prev_y}), (std::pair{300, 200}));
    EXPECT_EQ((std::pair{s.width, s.height}), (std::pair{1200u, 800u}));

    // A repeated report does not overwrite the kept position.
    t.on_maximized_changed("main", true);
    // prev_x is still 300 after the repeated report.
    EXPECT_EQ(t.table().at("main").prev_x, 300);

    // After un-maximizing, moves are recorded again and the maximized flag is cleared.
    t.on_maximized_changed("main", false);
    t.on_moved("main", 310, 210);
    EXPECT_EQ(t.table().at("main").x, 310);
    EXPECT_FALSE(t.table().at("main").maximized);
}

TEST(WindowStateTracker, FullscreenGeometryIsIgnored) {
    auto t = tracker_with({1200, 800, 10, 10, 0, 0, false, true, true, false});
    t.on_fullscreen_changed("main", true);
    t.on_moved("main", 0, 0);
    t.on_resized("main", 1920, 1080);
    // Only the fullscreen flag changes. Position and size stay as they were before fullscreen.
    EXPECT_EQ(t.table().at("main"), (WindowState{1200, 800, 10, 10, 0, 0, false, true, true, true}));
}

TEST(WindowStateTracker, EventsDuringARestoreAreIgnored) {
    WindowState saved{1300, 900, 40, 50, 40, 50, true, true, true, false};
    auto t = tracker_with(saved);
    // Between begin_restore and end_restore, every kind of event for the label is ignored, so the
    // saved state cannot be overwritten by the events the restore itself causes.
    t.begin_restore("main");
    t.on_maximized_changed("main", false);
    t.on_moved("main", 0, 0);
    t.on_resized("main", 800, 600);
    t.on_visible_changed("main", false);
    t.on_decorated_changed("main", false);
    t.on_fullscreen_changed("main", true);
    EXPECT_EQ(t.table().at("main"), saved);
    // After end_restore, events are recorded again.
    t.end_restore("main");
    t.on_visible_changed("main", false);
    EXPECT_FALSE(t.table().at("main").visible);
}

TEST(WindowStateTracker, RestorePlanFollowsTheFlagsAndTheEntry) {
    auto t = tracker_with({1300, 900, 40, -50, 0, 0, true, true, false, false});
    // There is no plan for a label that has no entry.
    EXPECT_FALSE(t.restore_plan("other", StateFlags::All));

    auto all = t.restore_plan("main", StateFlags::All);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size, (RestorePlan::Size{1300, 900}));
    EXPECT_EQ(all->position, (RestorePlan::Position{40, -50}));
    EXPECT_EQ(all->maximized, true);
    EXPECT_EQ(all->visible, true);
    EXPECT_EQ(all->decorated, false);
    EXPECT_EQ(all->fullscreen, false);

    // The flags choose which parts of the plan are filled in. Parts that are not chosen stay
    // empty.
    auto some = t.restore_plan("main", StateFlags::Size | StateFlags::Maximized);
    ASSERT_TRUE(some);
    EXPECT_TRUE(some->size && some->maximized);
    EXPECT_FALSE(some->position || some->visible || some->decorated || some->fullscreen);

    // A blank entry (a window never sized) does not shrink the window to nothing.
    WindowStateTracker blank;
    // The new entry has width and height 0, so the plan below leaves size out but still gives the
    // position that was moved to.
    blank.ensure_entry("main");
    blank.on_moved("main", 7, 8);
    auto plan = blank.restore_plan("main", StateFlags::All);
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->size);
    EXPECT_EQ(plan->position, (RestorePlan::Position{7, 8}));

    // ensure_entry leaves an existing entry alone; events for unknown labels change nothing.
    t.ensure_entry("main");
    // An event for a label with no entry does not create one.
    t.on_moved("ghost", 1, 1);
    EXPECT_EQ(t.table().size(), 1u);
    EXPECT_EQ(t.table().at("main").width, 1300u);
}
