#include "command_fixture.hpp"

namespace kivo::shell::testing {
namespace {

class OutputFilesTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        work_ = root_ / "work";
        fs::create_directories(work_);
        old_cwd_ = fs::current_path();
        fs::current_path(work_);
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        CommandTest::TearDown();
    }
    Answer save(const std::string& path, const std::string& data) {
        return call("save_batch_output", R"({"path":)" + nlohmann::json(path).dump() + R"(,"data":)" + data + "}");
    }
    Answer ensure(const std::string& path) {
        return call("ensure_output_dir", nlohmann::json({{"path", path}}).dump());
    }
    fs::path work_, old_cwd_;
};

TEST_F(OutputFilesTest, MissingFoldersAreCreatedBeforeTheFile) {
    fs::path target = work_ / "a" / "b" / "c.bin";
    EXPECT_EQ(result_of(save(target.string(), "[0,1,255,10]")), "null");
    EXPECT_EQ(read_text(target), std::string("\x00\x01\xff\x0a", 4));
    // Relative to the current folder, exactly as given.
    EXPECT_EQ(result_of(save("rel/x.bin", "[65]")), "null");
    EXPECT_EQ(read_text(work_ / "rel" / "x.bin"), "A");
    EXPECT_EQ(result_of(save("bare.bin", "[66]")), "null");
    EXPECT_EQ(read_text(work_ / "bare.bin"), "B");
}

TEST_F(OutputFilesTest, EmptyDataCreatesOrEmptiesTheFile) {
    EXPECT_EQ(result_of(save("new.bin", "[]")), "null");
    EXPECT_TRUE(fs::exists(work_ / "new.bin"));
    EXPECT_EQ(fs::file_size(work_ / "new.bin"), 0u);
    write_text(work_ / "old.bin", "previous content");
    EXPECT_EQ(result_of(save("old.bin", "[]")), "null");
    EXPECT_EQ(fs::file_size(work_ / "old.bin"), 0u);
    write_text(work_ / "long.bin", "previous content");
    EXPECT_EQ(result_of(save("long.bin", "[120]")), "null");
    EXPECT_EQ(read_text(work_ / "long.bin"), "x");
}

TEST_F(OutputFilesTest, BadBytesCreateNoFolderAndNoFile) {
    for (const char* data : {"[256]", "[-1]", "[1.5]", R"({"0":1,"1":2})"}) {
        EXPECT_TRUE(error_of(save("deep/er/out.bin", data)).starts_with("invalid args `data` for command `save_batch_output`: "))
            << data;
        EXPECT_EQ(tree_of(work_), "") << data;
    }
}

TEST_F(OutputFilesTest, OsErrorsAnswerTheirText) {
    fs::create_directories(work_ / "folder");
    write_text(work_ / "file", "x");
    EXPECT_EQ(error_of(save("folder", "[1]")), "Is a directory (os error 21)");
    EXPECT_EQ(error_of(save("file/inside.bin", "[1]")), "File exists (os error 17)");
    EXPECT_EQ(error_of(save("file/more/inside.bin", "[1]")), "Not a directory (os error 20)");
    EXPECT_EQ(read_text(work_ / "file"), "x");
    EXPECT_EQ(error_of(ensure("file")), "File exists (os error 17)");
    EXPECT_EQ(error_of(ensure("file/sub")), "Not a directory (os error 20)");
}

// The folder part is the path without its last component, and a trailing separator does not
// make an empty last component: the folders above are made, the last name is not, and the
// answer is the system's for writing at the path as given.
TEST_F(OutputFilesTest, APathEndingInASeparatorMakesOnlyTheFoldersAboveIt) {
    struct Case {
        std::string path;
        const char* tree;  // of the working folder, afterwards
    };
    for (const Case& c : {Case{"ts/", "folder/\n"}, Case{"new/ts/", "folder/\nnew/\n"},
                          Case{"a//b//ts//", "a/\na/b/\nfolder/\n"}, Case{"folder/", "folder/\n"},
                          Case{(work_ / "abs" / "ts").string() + "/", "abs/\nfolder/\n"}}) {
        // The working folder itself stays: it is the current one.
        for (const auto& entry : fs::directory_iterator(work_)) fs::remove_all(entry.path());
        fs::create_directories(work_ / "folder");
        EXPECT_EQ(error_of(save(c.path, "[1]")), "Is a directory (os error 21)") << c.path;
        EXPECT_EQ(tree_of(work_), c.tree) << c.path;
    }
}

TEST_F(OutputFilesTest, EnsureAnswersThePathExactlyAsGiven) {
    for (const std::string& path : std::vector<std::string>{"out", "out/", "./out//nested/", "Out/Mixed.Case", "x/../y", (work_ / "abs").string(),
                             (work_ / "abs").string() + "/"}) {
        EXPECT_EQ(result_of(ensure(path)), nlohmann::json(path).dump()) << path;
        EXPECT_TRUE(fs::is_directory(path)) << path;
        // A folder that already exists is fine.
        EXPECT_EQ(result_of(ensure(path)), nlohmann::json(path).dump()) << path;
    }
}

TEST_F(OutputFilesTest, AWriteThatFailsMidwayIsReported) {
    // /dev/full takes the open and fails every write.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(error_of(save("/dev/full", "[1,2,3]")), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace kivo::shell::testing
