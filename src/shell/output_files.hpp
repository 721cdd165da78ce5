#pragma once
// Results that a page puts on disk at a path of its choosing, outside the web view's downloads.
// Paths are taken exactly as given, absolute or relative to the current directory.
#include <string>
#include <string_view>

#include "framework/runtime/error.hpp"

namespace kivo::shell {

// Creates the folder part of `path` with its parents, then writes `bytes` as the file's whole
// content in place (create or truncate). When a folder cannot be made nothing is written.
framework::Result<void> save_output_file(const std::string& path, std::string_view bytes);

// Creates the folder `path` with its parents; an existing folder is success.
framework::Result<void> ensure_output_folder(const std::string& path);

}  // namespace kivo::shell
