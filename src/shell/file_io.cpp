#include "shell/file_io.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/storage/file_io.hpp"
#include "framework/storage/unique_fd.hpp"

namespace kivo::shell {

using framework::os_failure;

namespace {

bool names_folder(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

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

framework::Result<void> create_dir_all(const std::filesystem::path& dir) {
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

framework::Result<void> write_file_in_place(const std::filesystem::path& path, std::string_view bytes) {
    // A FIFO or a device at the path is refused at once, untouched, rather than waited on.
    auto fd = framework::create_regular_file(path);
    if (!fd) return std::unexpected(fd.error());
    auto written = framework::write_all(fd->get(), bytes);
    if (::close(fd->release()) != 0 && written) return os_failure(errno);
    return written;
}

}  // namespace kivo::shell
