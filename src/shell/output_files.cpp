#include "shell/output_files.hpp"

#include <cerrno>
#include <filesystem>

#include "framework/storage/file_io.hpp"

namespace kivo::shell {

using framework::create_dir_all;
using framework::folder_part;
using framework::write_file_in_place;

namespace {

// The system's calls stop at a NUL byte, so "out\0.pdf" would write "out": refuse such a path
// as the system refuses any other invalid name.
framework::Result<void> refuse_nul(const std::string& path) {
    if (path.find('\0') != std::string::npos) return framework::os_failure(EINVAL);
    return {};
}

}  // namespace

framework::Result<void> save_output_file(const std::string& path, std::string_view bytes) {
    if (auto valid = refuse_nul(path); !valid) return valid;
    const std::filesystem::path file(path);
    if (auto folder = folder_part(file); !folder.empty()) {
        if (auto made = create_dir_all(folder); !made) return made;
    }
    return write_file_in_place(file, bytes);
}

framework::Result<void> ensure_output_folder(const std::string& path) {
    if (auto valid = refuse_nul(path); !valid) return valid;
    return create_dir_all(std::filesystem::path(path));
}

}  // namespace kivo::shell
