#include "shell/atomic_file.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/file_io.hpp"

namespace kivo::shell {

using framework::fail;
using framework::os_error_text;

namespace {

std::unexpected<framework::Error> os_failure(int err) { return fail("io", os_error_text(err)); }

// The file that a write in place would reach: a symbolic link's target.
std::filesystem::path resolve_target(const std::filesystem::path& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved) == nullptr) return target;
    return resolved;
}

// Opens a fresh temporary file beside `target`; its name is unique to this process and call.
int open_temp(const std::filesystem::path& target, std::filesystem::path& temp) {
    static std::atomic<unsigned> counter{0};
    std::string base = "." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = target.parent_path() / (base + std::to_string(counter.fetch_add(1)));
        // 0666 under the umask: the same bits a file created in place would get.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

framework::Result<void> write_file_atomically(const std::filesystem::path& requested, std::string_view bytes) {
    const auto target = resolve_target(requested);

    // An existing file that could not be written in place must still refuse the write: the
    // rename would otherwise replace a read-only file, or a folder standing in its place would
    // only fail after the temporary file was made.
    struct stat existing {};
    bool exists = false;
    if (int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); probe >= 0) {
        exists = ::fstat(probe, &existing) == 0;
        ::close(probe);
    } else if (errno != ENOENT) {
        return os_failure(errno);
    }

    std::filesystem::path temp;
    int fd = open_temp(target, temp);
    if (fd < 0) return os_failure(errno);

    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        return os_failure(err);
    };
    if (exists && S_ISREG(existing.st_mode) && ::fchmod(fd, existing.st_mode & 07777) != 0) return abandon(errno);
    if (auto written = write_all(fd, bytes); !written) {
        ::close(fd);
        ::unlink(temp.c_str());
        return written;
    }
    if (::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return os_failure(err);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return os_failure(err);
    }
    // Make the rename itself durable; the new content is already complete either way.
    auto folder = target.parent_path();
    if (folder.empty()) folder = ".";
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace kivo::shell
