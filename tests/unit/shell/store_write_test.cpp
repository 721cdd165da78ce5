#include "framework/atomic_write.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command_fixture.hpp"
#include "shell/file_io.hpp"

namespace kivo::shell::testing {
namespace {

class AtomicFileTest : public CommandTest {
protected:
    fs::path folder() const { return root_ / "store"; }
};

// Writes beyond `limit` bytes fail with EFBIG while it is in force, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(AtomicFileTest, AFailedWriteLeavesTheOldContentAndNoTemporaryFile) {
    fs::create_directories(folder());
    const std::string old_content(3000, 'o');
    const std::string new_content(9000, 'n');
    write_text(folder() / "store.json", old_content);
    write_text(folder() / "in-place.json", old_content);
    {
        FileSizeLimit limit(4096);
        auto atomic = framework::atomic_write(folder() / "store.json", new_content);
        ASSERT_FALSE(atomic.has_value());
        EXPECT_EQ(atomic.error().message, "File too large (os error 27)");
        // What the same failure does to a file written in place: cut short.
        EXPECT_FALSE(write_file_in_place(folder() / "in-place.json", new_content).has_value());
    }
    EXPECT_EQ(read_text(folder() / "store.json"), old_content);
    EXPECT_EQ(fs::file_size(folder() / "in-place.json"), 4096u);
    EXPECT_EQ(tree_of(folder()), "in-place.json\nstore.json\n");
}

TEST_F(AtomicFileTest, ReplacesWholeAndKeepsThePermissionBits) {
    fs::create_directories(folder());
    write_text(folder() / "s.json", "a much longer old content");
    ::chmod((folder() / "s.json").c_str(), 0640);
    ASSERT_TRUE(framework::atomic_write(folder() / "s.json", "new").has_value());
    EXPECT_EQ(read_text(folder() / "s.json"), "new");
    struct stat st {};
    ::stat((folder() / "s.json").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(tree_of(folder()), "s.json\n");
}

TEST_F(AtomicFileTest, ASymbolicLinkIsFollowedAsAWriteInPlaceWould) {
    fs::create_directories(folder() / "real");
    write_text(folder() / "real" / "s.json", "old");
    fs::create_symlink(folder() / "real" / "s.json", folder() / "link.json");
    ASSERT_TRUE(framework::atomic_write(folder() / "link.json", "new").has_value());
    EXPECT_TRUE(fs::is_symlink(folder() / "link.json"));
    EXPECT_EQ(read_text(folder() / "real" / "s.json"), "new");
}

TEST_F(AtomicFileTest, AMissingFolderIsTheOsError) {
    auto written = framework::atomic_write(folder() / "missing" / "s.json", "x");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message, "No such file or directory (os error 2)");
}

// A read-only store must refuse the write, not be replaced behind its back by the rename. The
// superuser ignores file modes, so as root the check runs in a child that has given them up.
TEST_F(AtomicFileTest, AReadOnlyFileAnswersPermissionDeniedAndStaysAsItWas) {
    fs::create_directories(folder());
    const fs::path file = folder() / "hot-folders.json";
    write_text(file, "[]");
    ::chmod(root_.c_str(), 0755);
    ::chmod(folder().c_str(), 0777);
    ::chmod(file.c_str(), 0444);

    auto attempt = [&]() -> std::string {
        auto written = framework::atomic_write(file, "[1]");
        return written ? "written" : written.error().message;
    };
    std::string outcome;
    if (::geteuid() != 0) {
        outcome = attempt();
    } else {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            std::string result = (::setgid(65534) == 0 && ::setuid(65534) == 0) ? attempt() : "no unprivileged user";
            (void)!::write(fds[1], result.data(), result.size());
            ::_exit(0);
        }
        ::close(fds[1]);
        char buf[256];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) outcome.append(buf, static_cast<std::size_t>(n));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (outcome == "no unprivileged user") GTEST_SKIP() << "cannot drop root privileges here";
    }
    EXPECT_EQ(outcome, "Permission denied (os error 13)");
    EXPECT_EQ(read_text(file), "[]");
    EXPECT_EQ(tree_of(folder()), "hot-folders.json\n");
}

}  // namespace
}  // namespace kivo::shell::testing
