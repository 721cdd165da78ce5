#pragma once
// The files of a front-end folder, in the order the table is built from.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/runtime/error.hpp"

namespace kivo::tools {

struct FrontendFile {
    std::string key;  // "/" + the path below the folder, "/"-separated
    std::filesystem::path path;
    std::uint64_t size = 0;
};

struct FrontendListing {
    std::vector<FrontendFile> files;                // sorted by key, byte for byte
    std::vector<std::filesystem::path> folders;     // the folder itself and every folder below
};

// Every regular file below `root`. Symbolic links are followed, to folders as to files, and
// their files are keyed by the path through the link; a link to nothing is left out. A
// missing folder, or one without a single file, is an error naming the folder: an empty table
// would give a program with no pages at all. A link that loops (to itself, or back into a
// folder that holds it) is an error naming the link.
framework::Result<FrontendListing> walk_frontend(const std::filesystem::path& root);

}  // namespace kivo::tools
