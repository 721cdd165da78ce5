#include "framework/storage/atomic_write.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <optional>
#include <string>

#include "framework/storage/file_io.hpp"
#include "framework/storage/unique_fd.hpp"

namespace kivo::framework {
namespace {

// Makes the rename itself durable; a folder that cannot be opened or synced does not undo a
// write that has already replaced the file, so failures here are not reported.
void sync_folder(const std::filesystem::path& folder) {
    UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

// The file that a write in place would reach: a symbolic link's target.
std::filesystem::path resolve_target(const std::filesystem::path& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved) == nullptr) return target;
    return resolved;
}

// The process id in a temporary file's name "<store>.<pid>.tmp" of the store named `store`,
// written as atomic_temp_path writes it (decimal, no sign, no leading zero); nothing for any
// other name.
std::optional<pid_t> temp_file_owner(std::string_view name, std::string_view store) {
    if (!name.starts_with(store) || !name.ends_with(".tmp")) return std::nullopt;
    name.remove_prefix(store.size());
    name.remove_suffix(4);
    if (name.size() < 2 || name.front() != '.' || name[1] == '0') return std::nullopt;
    name.remove_prefix(1);
    pid_t pid = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
    return pid;
}

// A save killed midway leaves its temporary file behind, and nothing else would ever remove
// it: the next save of the same store removes those of processes that no longer exist. A live
// process's file may be a save in progress, so it is left, and so is every other name.
void remove_abandoned_temp_files(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    const std::string store = target.filename().string();
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        auto owner = temp_file_owner(entry->d_name, store);
        if (!owner || *owner == self) continue;
        if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to judge
        (void)::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

std::filesystem::path atomic_temp_path(const std::filesystem::path& target) {
    std::filesystem::path tmp = target;
    tmp += "." + std::to_string(::getpid()) + ".tmp";
    return tmp;
}

Result<void> atomic_write(const std::filesystem::path& requested, std::string_view bytes) {
    const std::filesystem::path target = resolve_target(requested);
    // An existing file that could not be written in place must still refuse the write: the
    // rename would otherwise replace a read-only file, or a folder, FIFO or device standing in
    // its place, which then only fails after the temporary file was made, or not at all.
    if (struct stat st{}; ::stat(target.c_str(), &st) == 0 || errno != ENOENT) {
        if (auto probe = open_regular_file(target, O_WRONLY); !probe) return std::unexpected(probe.error());
    }

    const std::filesystem::path tmp = atomic_temp_path(target);
    // O_NOFOLLOW: a symbolic link planted at the temporary name must not redirect the write.
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd) return os_failure(errno);

    auto abandon = [&](std::unexpected<Error> failure) {
        fd.reset();
        ::unlink(tmp.c_str());
        return failure;
    };

    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (::fchmod(fd.get(), old.st_mode & 07777) != 0) return abandon(os_failure(errno));
    }
    if (auto written = write_all(fd.get(), bytes); !written) return abandon(std::unexpected(written.error()));
    if (::fsync(fd.get()) != 0) return abandon(os_failure(errno));
    if (::close(fd.release()) != 0) return abandon(os_failure(errno));
    if (::rename(tmp.c_str(), target.c_str()) != 0) return abandon(os_failure(errno));
    sync_folder(target.parent_path());
    remove_abandoned_temp_files(target);
    return {};
}

}  // namespace kivo::framework
