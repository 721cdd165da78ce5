// The hot-folder and settings stores when the disk is not as expected: files and folders that
// cannot be written, a file where the settings folder belongs, a folder where a store file
// belongs, files nested beyond reason. Every case checks what is on disk afterwards.
#include "fault_fixture.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/storage/unique_fd.hpp"
#include "shell/hot_folder.hpp"

namespace kivo::faults {
namespace {

const std::string kSave = std::string(R"({"folders":[)") + kRecord + "]}";
const std::string kOldList = "[\n  [\"old\", \"/w\", \"merge-pdf\", \"out\", false]\n]";

class StoreFaults : public FaultTest {};

TEST_F(StoreFaults, AReadOnlyStoreFileRefusesTheSaveAndKeepsItsContent) {
    write_text(app_dir() / "hot-folders.json", kOldList);
    write_text(app_dir() / "settings" / "compress-pdf.json", "{\n  \"q\": 1\n}");
    fs::permissions(app_dir() / "hot-folders.json", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(app_dir() / "settings" / "compress-pdf.json", fs::perms::owner_read);
    const std::string before = snapshot(root_);

    auto hot = call_as_nobody("save_hot_folders", kSave);
    if (!hot) GTEST_SKIP() << "cannot drop root privileges here, and root ignores file modes";
    EXPECT_EQ(error_of(*hot), "Permission denied (os error 13)");
    auto settings = call_as_nobody("save_tool_settings", R"({"tool":"compress-pdf","settings":{"q":2}})");
    ASSERT_TRUE(settings);
    EXPECT_EQ(error_of(*settings), "Permission denied (os error 13)");

    EXPECT_EQ(snapshot(root_), before);  // no new content, no temporary file left behind
    EXPECT_TRUE(state().folders.empty());
    // What was there still reads back.
    EXPECT_EQ(call("get_hot_folders", "{}").text,
              R"([{"id":"old","watch_path":"/w","tool_slug":"merge-pdf","output_subfolder":"out","active":false}])");
    EXPECT_EQ(call("get_tool_settings", R"({"tool":"compress-pdf"})").text, R"({"q":1})");
}

TEST_F(StoreFaults, AReadOnlyDataDirectoryRefusesSavesAndGainsNothing) {
    write_text(app_dir() / "hot-folders.json", kOldList);
    fs::permissions(app_dir(), fs::perms::owner_read | fs::perms::owner_exec);
    const std::string before = snapshot(root_);

    auto hot = call_as_nobody("save_hot_folders", kSave);
    if (!hot) GTEST_SKIP() << "cannot drop root privileges here, and root ignores file modes";
    EXPECT_EQ(error_of(*hot), "Permission denied (os error 13)");
    // The settings folder cannot be made, so the write meets the missing folder.
    auto saved = call_as_nobody("save_tool_settings", R"({"tool":"compress-pdf","settings":1})");
    ASSERT_TRUE(saved);
    EXPECT_EQ(error_of(*saved), "No such file or directory (os error 2)");
    auto read = call_as_nobody("get_tool_settings", R"({"tool":"compress-pdf"})");
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->ok);
    EXPECT_EQ(read->text, "{}");
    auto listed = call_as_nobody("get_hot_folders", "{}");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->text, R"([{"id":"old","watch_path":"/w","tool_slug":"merge-pdf","output_subfolder":"out","active":false}])");

    EXPECT_EQ(snapshot(root_), before);
}

TEST_F(StoreFaults, AFileNamedSettingsInPlaceOfTheFolder) {
    write_text(app_dir() / "settings", "not a folder");
    const std::string before = snapshot(root_);

    Answer read = call("get_tool_settings", R"({"tool":"compress-pdf"})");
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.text, "{}");
    EXPECT_EQ(error_of(call("save_tool_settings", R"({"tool":"compress-pdf","settings":{"a":1}})")),
              "Not a directory (os error 20)");

    EXPECT_EQ(snapshot(root_), before);
    EXPECT_EQ(read_text(app_dir() / "settings"), "not a folder");
}

TEST_F(StoreFaults, AStoreReplacedByAFolder) {
    // Each store's file is a folder with something inside it.
    write_text(app_dir() / "hot-folders.json" / "inside", "x");
    write_text(app_dir() / "settings" / "compress-pdf.json" / "inside", "y");
    const std::string before = snapshot(root_);

    EXPECT_EQ(call("get_hot_folders", "{}").text, "[]");
    EXPECT_EQ(error_of(call("save_hot_folders", kSave)), "Is a directory (os error 21)");
    EXPECT_TRUE(state().folders.empty());
    EXPECT_EQ(call("get_tool_settings", R"({"tool":"compress-pdf"})").text, "{}");
    EXPECT_EQ(error_of(call("save_tool_settings", R"({"tool":"compress-pdf","settings":[]})")),
              "Is a directory (os error 21)");

    EXPECT_EQ(snapshot(root_), before);
}

// A FIFO where a store file belongs: reading must not wait for a writer (the window would stall
// with it), and saving must not wait for a reader or replace the FIFO. A FIFO that something
// holds open is refused as well, as anything but a regular file is.
TEST_F(StoreFaults, AFifoInPlaceOfAStoreFileReadsAsEmptyAtOnceAndRefusesSaves) {
    struct Case {
        const char* name;
        bool held_open;
        const char* save_error;
    };
    for (const Case& c : {Case{"FIFO", false, "No such device or address (os error 6)"},
                          Case{"FIFO held open", true, "Invalid argument (os error 22)"}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(app_dir());
        fs::create_directories(app_dir() / "settings");
        const fs::path hot = app_dir() / "hot-folders.json";
        const fs::path settings = app_dir() / "settings" / "compress-pdf.json";
        ASSERT_EQ(::mkfifo(hot.c_str(), 0644), 0);
        ASSERT_EQ(::mkfifo(settings.c_str(), 0644), 0);
        framework::UniqueFd hot_held, settings_held;
        if (c.held_open) {
            hot_held.reset(::open(hot.c_str(), O_RDWR | O_NONBLOCK));
            settings_held.reset(::open(settings.c_str(), O_RDWR | O_NONBLOCK));
            ASSERT_TRUE(hot_held && settings_held);
        }
        state().folders = {{"old", "/w", "merge-pdf", "out", false}};
        const std::string before = snapshot(root_);

        // A read that waits would hang here: the alarm ends the test run instead.
        ::alarm(20);
        EXPECT_EQ(call("get_hot_folders", "{}").text, "[]");
        EXPECT_TRUE(shell::load_hot_folders(app()).empty());
        EXPECT_EQ(call("get_tool_settings", R"({"tool":"compress-pdf"})").text, "{}");
        EXPECT_EQ(error_of(call("save_hot_folders", kSave)), c.save_error);
        EXPECT_EQ(error_of(call("save_tool_settings", R"({"tool":"compress-pdf","settings":{"q":2}})")), c.save_error);
        ::alarm(0);

        EXPECT_EQ(snapshot(root_), before);
        EXPECT_TRUE(fs::is_fifo(hot));
        EXPECT_TRUE(fs::is_fifo(settings));
        ASSERT_EQ(state().folders.size(), 1u);
        EXPECT_EQ(state().folders[0].id, "old");
    }
}

TEST_F(StoreFaults, StoresNestedBeyondReasonReadAsEmpty) {
    // 100,000 levels: far past the 128 that a store may nest, and deep enough to overflow a
    // recursive reader's stack.
    const std::string deep_array(100'000, '[');
    std::string deep_object;
    for (int k = 0; k < 100'000; ++k) deep_object += "{\"a\":";
    for (const std::string& text : {deep_array, deep_object, deep_array + std::string(100'000, ']')}) {
        write_text(app_dir() / "hot-folders.json", text);
        write_text(app_dir() / "settings" / "compress-pdf.json", text);
        const std::string before = snapshot(root_);
        EXPECT_EQ(call("get_hot_folders", "{}").text, "[]");
        EXPECT_EQ(call("get_tool_settings", R"({"tool":"compress-pdf"})").text, "{}");
        EXPECT_EQ(snapshot(root_), before);
    }
}

TEST_F(StoreFaults, DeepArgumentsAreRefusedAndWriteNothing) {
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    const std::string before = snapshot(root_);
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
             {"save_hot_folders", R"({"folders":)" + deep + "}"},
             {"save_tool_settings", R"({"tool":"compress-pdf","settings":)" + deep + "}"},
             {"save_batch_output", R"({"path":")" + (root_ / "out.bin").string() + R"(","data":)" + deep + "}"}}) {
        Answer answer = call(name, args);
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_NE(error_of(answer).find("invalid args `"), std::string::npos) << answer.text.substr(0, 200);
    }
    EXPECT_EQ(snapshot(root_), before);
}

}  // namespace
}  // namespace kivo::faults
