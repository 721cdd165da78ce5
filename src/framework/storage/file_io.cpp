#include "framework/storage/file_io.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivo::framework {

namespace {

// What stands behind an opened descriptor, refused unless it is a regular file; the descriptor
// is then made blocking again.
std::expected<UniqueFd, int> only_regular(UniqueFd fd) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
    if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
    if (!S_ISREG(st.st_mode)) return std::unexpected(EINVAL);
    // For a regular file O_NONBLOCK changes nothing, but clear it so that no later read or
    // write on this descriptor sees it.
    if (int fl = ::fcntl(fd.get(), F_GETFL); fl >= 0) (void)::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

bool names_folder(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::expected<UniqueFd, int> open_regular_fd(const std::filesystem::path& path, int flags) {
    UniqueFd fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return std::unexpected(errno);
    return only_regular(std::move(fd));
}

Result<UniqueFd> open_regular_file(const std::filesystem::path& path, int flags) {
    auto fd = open_regular_fd(path, flags);
    if (!fd) return os_failure(fd.error());
    return std::move(*fd);
}

Result<UniqueFd> create_regular_file(const std::filesystem::path& path) {
    // Not O_TRUNC: the file is emptied only once it is known to be a regular file.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd) return os_failure(errno);
    auto file = only_regular(std::move(fd));
    if (!file) return os_failure(file.error());
    if (::ftruncate(file->get(), 0) != 0) return os_failure(errno);
    return std::move(*file);
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_size) {
    auto fd = open_regular_file(path, O_RDONLY);
    if (!fd) return std::unexpected(fd.error());
    std::string text;
    struct stat st {};
    if (::fstat(fd->get(), &st) == 0 && st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) <= max_size)
        text.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    // Read to the end rather than trusting the size taken before: the file may grow meanwhile.
    for (;;) {
        ssize_t n = ::read(fd->get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (n == 0) break;
        if (static_cast<std::size_t>(n) > max_size - text.size()) return os_failure(EFBIG);
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

Result<void> pread_all(int fd, std::span<std::uint8_t> into, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < into.size()) {
        ssize_t n = ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (n == 0) return fail("io", "the file ended before the bytes asked for");
        done += static_cast<std::size_t>(n);
    }
    return {};
}

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::filesystem::path folder_part(const std::filesystem::path& path) {
    const std::string& text = path.native();
    std::size_t end = text.find_last_not_of('/');
    if (end == std::string::npos) return text.empty() ? std::filesystem::path() : std::filesystem::path("/");
    std::size_t slash = text.rfind('/', end);
    if (slash == std::string::npos) return {};
    std::size_t folder_end = text.find_last_not_of('/', slash);
    // Only separators before the last component: it sits in the root folder.
    if (folder_end == std::string::npos) return std::filesystem::path("/");
    return std::filesystem::path(text.substr(0, folder_end + 1));
}

Result<void> create_dir_all(const std::filesystem::path& dir) {
    if (dir.empty()) return {};
    if (::mkdir(dir.c_str(), 0777) == 0) return {};
    int err = errno;
    if (err != ENOENT) {
        if (names_folder(dir)) return {};
        return os_failure(err);
    }
    // A parent is missing: make the chain above first, then this folder.
    auto parent = folder_part(dir);
    if (parent.empty() || parent == dir) return os_failure(err);
    if (auto made = create_dir_all(parent); !made) return made;
    if (::mkdir(dir.c_str(), 0777) == 0) return {};
    err = errno;
    if (names_folder(dir)) return {};
    return os_failure(err);
}

Result<void> write_file_in_place(const std::filesystem::path& path, std::string_view bytes) {
    // A FIFO or a device at the path is refused at once, untouched, rather than waited on.
    auto fd = create_regular_file(path);
    if (!fd) return std::unexpected(fd.error());
    auto written = write_all(fd->get(), bytes);
    if (::close(fd->release()) != 0 && written) return os_failure(errno);
    return written;
}

}  // namespace kivo::framework
