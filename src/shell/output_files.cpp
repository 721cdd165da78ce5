#include "shell/output_files.hpp"

#include <filesystem>

#include "shell/file_io.hpp"

namespace kivo::shell {

framework::Result<void> save_output_file(const std::string& path, std::string_view bytes) {
    const std::filesystem::path file(path);
    if (auto folder = file.parent_path(); !folder.empty()) {
        if (auto made = create_dir_all(folder); !made) return made;
    }
    return write_file_in_place(file, bytes);
}

framework::Result<void> ensure_output_folder(const std::string& path) {
    return create_dir_all(std::filesystem::path(path));
}

}  // namespace kivo::shell
