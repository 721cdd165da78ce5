#pragma once
// The plain file-system calls behind the output commands, each failing with the operating
// system's own text ("<strerror> (os error N)"). The stores read through
// framework::read_regular_file and write through framework::atomic_write.
#include <filesystem>
#include <string_view>

#include "framework/runtime/error.hpp"

namespace kivo::shell {

// Creates `dir` and every missing parent; a folder that already exists is success, anything
// else standing in the way (a file, say) is the error of the failed creation. Trailing
// separators do not count as a component: "a/b/" is the folder "a/b".
framework::Result<void> create_dir_all(const std::filesystem::path& dir);

// The folder part of `path`: the path without its last component, where trailing separators
// make no empty last component ("out/ts/" and "out/ts" both give "out"). Empty for a bare name.
std::filesystem::path folder_part(const std::filesystem::path& path);

// Creates or truncates `path` and writes `bytes` into it, in place; anything but a regular file
// at the path fails and is left as it was (see framework::create_regular_file).
framework::Result<void> write_file_in_place(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kivo::shell
