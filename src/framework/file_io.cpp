#include "framework/file_io.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivo::framework {

Result<UniqueFd> open_regular_file(const std::filesystem::path& path, int flags) {
    UniqueFd fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return os_failure(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return os_failure(errno);
    if (S_ISDIR(st.st_mode)) return os_failure(EISDIR);
    if (!S_ISREG(st.st_mode)) return os_failure(EINVAL);
    // For a regular file O_NONBLOCK changes nothing, but clear it so that no later read or
    // write on this descriptor sees it.
    if (int fl = ::fcntl(fd.get(), F_GETFL); fl >= 0) (void)::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    return fd;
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

}  // namespace kivo::framework
