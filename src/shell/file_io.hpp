#pragma once
// The plain file-system calls behind the page commands, each failing with the operating
// system's own text ("<strerror> (os error N)").
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/error.hpp"

namespace kivo::shell {

// The whole content of a file.
framework::Result<std::string> read_whole_file(const std::filesystem::path& path);

// Creates `dir` and every missing parent; a folder that already exists is success, anything
// else standing in the way (a file, say) is the error of the failed creation.
framework::Result<void> create_dir_all(const std::filesystem::path& dir);

// Creates or truncates `path` and writes `bytes` into it, in place.
framework::Result<void> write_file_in_place(const std::filesystem::path& path, std::string_view bytes);

// Writes all of `bytes` to an open descriptor, resuming after interruptions and short writes.
framework::Result<void> write_all(int fd, std::string_view bytes);

}  // namespace kivo::shell
