#include "command_fixture.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "framework/storage/unique_fd.hpp"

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
    // A file-size limit of two bytes: the first write takes two of the three, the next fails,
    // as on a disk that fills up while the file is written.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved;
    lowered.rlim_cur = 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    const Answer answer = save("cut.bin", "[1,2,3]");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(error_of(answer), "File too large (os error 27)");
}

// Nothing at the path that is not a regular file is waited on, written or replaced: the answer
// is the system's error, at once.
TEST_F(OutputFilesTest, AFifoOrADeviceAtThePathIsRefusedAndLeftAsItWas) {
    ASSERT_EQ(::mkfifo((work_ / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((work_ / "read-fifo").c_str(), 0644), 0);
    framework::UniqueFd reader(::open((work_ / "read-fifo").c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(reader);
    fs::create_symlink("/dev/null", work_ / "null");
    struct Case {
        const char* path;
        const char* error;
    } cases[] = {
        {"fifo", "No such device or address (os error 6)"},
        {"read-fifo", "Invalid argument (os error 22)"},
        {"null", "Invalid argument (os error 22)"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(save(c.path, "[1,2,3]")), c.error) << c.path;
    char byte = 0;
    EXPECT_EQ(::read(reader.get(), &byte, 1), 0) << "the reader got nothing";
    EXPECT_TRUE(fs::is_fifo(work_ / "fifo"));
    EXPECT_TRUE(fs::is_fifo(work_ / "read-fifo"));
}

}  // namespace
}  // namespace kivo::shell::testing
