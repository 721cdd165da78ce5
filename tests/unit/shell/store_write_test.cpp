// Replacing a store file whole: what the file, its folder and the answer are after each kind of
// write, successful or not. The stores and the window-state file all write this way.
#include "framework/storage/atomic_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/unprivileged.hpp"
#include "command_fixture.hpp"
#include "framework/storage/unique_fd.hpp"
#include "framework/storage/file_io.hpp"

namespace kivo::shell::testing {
namespace {

using framework::write_file_in_place;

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

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// A process id that no process has any more: a child that has ended and been reaped.
pid_t ended_process() {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

struct WriteCase {
    const char* name;
    // Makes what stands in `folder` before the write and answers the path written to.
    std::function<fs::path(const fs::path& folder, framework::UniqueFd& held)> prepare;
    std::string bytes;
    std::string error;     // the answer's text; empty when the write succeeds
    std::string content;   // of the path written to, afterwards (empty: there is no file to read)
    std::string tree;      // of the folder, afterwards
    bool unprivileged = false;
    rlim_t size_limit = RLIM_INFINITY;
    std::function<void(const fs::path& folder)> also = nullptr;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class AtomicWrite : public CommandTest, public ::testing::WithParamInterface<WriteCase> {
protected:
    fs::path folder() const { return root_ / "store"; }
};

TEST_P(AtomicWrite, LeavesTheNewContentOrTheOldAndNothingElse) {
    const WriteCase& c = GetParam();
    framework::UniqueFd held;
    const fs::path target = c.prepare(folder(), held);
    auto attempt = [&]() -> std::string {
        std::optional<FileSizeLimit> limit;
        if (c.size_limit != RLIM_INFINITY) limit.emplace(c.size_limit);
        auto written = framework::atomic_write(target, c.bytes);
        return written ? "" : written.error().message;
    };
    std::string outcome;
    if (c.unprivileged) {
        ::chmod(root_.c_str(), 0755);
        auto result = kivo::test::run_unprivileged(root_, attempt);
        ASSERT_TRUE(result) << "cannot drop root privileges here";
        outcome = *result;
    } else {
        outcome = attempt();
    }
    EXPECT_EQ(outcome, c.error);
    // Only a regular file is read back: opening a FIFO to read it would wait for a writer.
    if (fs::is_regular_file(target) || !c.content.empty()) {
        EXPECT_EQ(read_text(target), c.content);
    }
    EXPECT_EQ(tree_of(folder()), c.tree);
    if (c.also) c.also(folder());
}

fs::path with_file(const fs::path& folder, const char* name, const std::string& content, mode_t mode = 0) {
    write_text(folder / name, content);
    if (mode) ::chmod((folder / name).c_str(), mode);
    return folder / name;
}

const std::string old_3000(3000, 'o');
const std::string new_9000(9000, 'n');
// Temporary files of processes that ended, beside one of a live process and names that only
// look like theirs.
const pid_t ended = ended_process();
const std::string ended_tmp = "s.json." + std::to_string(ended) + ".tmp";
const std::string live_tmp = "s.json." + std::to_string(::getppid()) + ".tmp";
const std::vector<std::string> look_alikes = {
    "other.json." + std::to_string(ended) + ".tmp",  // another store's
    "s.json.0" + std::to_string(ended) + ".tmp",     // not a number as a process id is written
    "s.json.+" + std::to_string(ended) + ".tmp",
    "s.json." + std::to_string(ended) + ".tmp.bak",
    "s.json." + std::to_string(ended) + "x.tmp",
    "s.json..tmp",
    "xs.json." + std::to_string(ended) + ".tmp",
};
std::string tree_after_cleanup() {
    std::vector<std::string> names = look_alikes;
    names.push_back(live_tmp);
    names.push_back("s.json");
    std::sort(names.begin(), names.end());
    std::string tree;
    for (const auto& n : names) tree += n + "\n";
    return tree;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicWrite,
    ::testing::Values(
        WriteCase{"NewFile", [](const fs::path& f, auto&) { fs::create_directories(f); return f / "f.json"; },
                  "first, longer content", "", "first, longer content", "f.json\n"},
        WriteCase{"ReplacesWholeAndKeepsThePermissionBits",
                  [](const fs::path& f, auto&) { return with_file(f, "s.json", "a much longer old content", 0640); },
                  "new", "", "new", "s.json\n", false, RLIM_INFINITY,
                  [](const fs::path& f) { EXPECT_EQ(mode_of(f / "s.json"), 0640u); }},
        WriteCase{"KeepsOwnerOnlyBits",
                  [](const fs::path& f, auto&) { return with_file(f, "f.json", "first, longer content", 0600); },
                  "second", "", "second", "f.json\n", false, RLIM_INFINITY,
                  [](const fs::path& f) { EXPECT_EQ(mode_of(f / "f.json"), 0600u); }},
        WriteCase{"ASymbolicLinkIsFollowedAsAWriteInPlaceWould",
                  [](const fs::path& f, auto&) {
                      with_file(f / "real", "s.json", "old");
                      fs::create_symlink(f / "real" / "s.json", f / "link.json");
                      return f / "link.json";
                  },
                  // The listing names the link by the file it leads to.
                  "new", "", "new", "real/\nreal/s.json\nreal/s.json\n", false, RLIM_INFINITY,
                  [](const fs::path& f) {
                      EXPECT_TRUE(fs::is_symlink(f / "link.json"));
                      EXPECT_EQ(read_text(f / "real" / "s.json"), "new");
                  }},
        WriteCase{"AMissingFolderIsTheOsError", [](const fs::path& f, auto&) { return f / "missing" / "s.json"; },
                  "x", "No such file or directory (os error 2)", "", ""},
        // What the same failure does to a file written in place: cut short.
        WriteCase{"AFullDiskLeavesTheOldContentAndNoTemporaryFile",
                  [](const fs::path& f, auto&) {
                      with_file(f, "in-place.json", old_3000);
                      return with_file(f, "store.json", old_3000);
                  },
                  new_9000, "File too large (os error 27)", old_3000, "in-place.json\nstore.json\n", false, 4096,
                  [](const fs::path& f) {
                      FileSizeLimit limit(4096);
                      EXPECT_FALSE(write_file_in_place(f / "in-place.json", new_9000).has_value());
                      EXPECT_EQ(fs::file_size(f / "in-place.json"), 4096u);
                  }},
        // A read-only store must refuse the write, not be replaced behind its back by the rename.
        WriteCase{"AReadOnlyFileAnswersPermissionDeniedAndStaysAsItWas",
                  [](const fs::path& f, auto&) {
                      auto file = with_file(f, "hot-folders.json", "[]", 0444);
                      ::chmod(f.c_str(), 0777);
                      return file;
                  },
                  "[1]", "Permission denied (os error 13)", "[]", "hot-folders.json\n", true},
        WriteCase{"AFolderThatCannotBeWrittenKeepsTheOldFile",
                  [](const fs::path& f, auto&) {
                      auto file = with_file(f, "f.json", "old");
                      fs::permissions(f, fs::perms::owner_read | fs::perms::owner_exec);
                      return file;
                  },
                  "new", "Permission denied (os error 13)", "old", "f.json\n", true},
        // Nothing waits on a FIFO, and nothing replaces it, whether or not a reader holds it open.
        WriteCase{"AFifoInPlaceOfTheFileIsRefused",
                  [](const fs::path& f, auto&) {
                      fs::create_directories(f);
                      ::mkfifo((f / "s.json").c_str(), 0644);
                      return f / "s.json";
                  },
                  "new", "No such device or address (os error 6)", "", "s.json\n", false, RLIM_INFINITY,
                  [](const fs::path& f) { EXPECT_TRUE(fs::is_fifo(f / "s.json")); }},
        WriteCase{"AFifoThatIsBeingReadIsRefused",
                  [](const fs::path& f, framework::UniqueFd& held) {
                      fs::create_directories(f);
                      ::mkfifo((f / "s.json").c_str(), 0644);
                      held.reset(::open((f / "s.json").c_str(), O_RDONLY | O_NONBLOCK));
                      return f / "s.json";
                  },
                  "new", "Invalid argument (os error 22)", "", "s.json\n", false, RLIM_INFINITY,
                  [](const fs::path& f) { EXPECT_TRUE(fs::is_fifo(f / "s.json")); }},
        // A save killed midway left its temporary file: the next save of that store removes
        // those of processes that are gone, and no other file.
        WriteCase{"TemporaryFilesOfEndedProcessesAreRemoved",
                  [](const fs::path& f, auto&) {
                      with_file(f, ended_tmp.c_str(), "cut");
                      with_file(f, live_tmp.c_str(), "in progress");
                      for (const std::string& other : look_alikes) with_file(f, other.c_str(), "not a temporary file of s.json");
                      return with_file(f, "s.json", "old");
                  },
                  "new", "", "new", tree_after_cleanup(), false, RLIM_INFINITY,
                  [](const fs::path& f) {
                      EXPECT_FALSE(fs::exists(f / ended_tmp));
                      EXPECT_EQ(read_text(f / live_tmp), "in progress");
                  }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kivo::shell::testing
