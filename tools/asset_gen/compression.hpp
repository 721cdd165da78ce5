#pragma once
// Brotli streams for every front-end file, made on all cores and kept in a cache folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontend_walk.hpp"

namespace kivo::tools {

struct CompressedFile {
    std::vector<std::uint8_t> stream;
    std::uint64_t unpacked_length = 0;
    std::optional<std::string> script_hash;  // for .js and .mjs files
    std::string cache_entry;                 // its file name in the cache folder
};

struct CompressionStats {
    std::size_t compressed = 0;  // streams made now
    std::size_t reused = 0;      // streams taken from the cache
    std::size_t pruned = 0;      // cache entries of files that are gone or changed
};

// The window a file needs: just large enough to reach back over the whole file, which keeps
// the encoder's tables small for small files, and never more than 22 bits (4 MiB).
int window_bits_for(std::uint64_t size);

// One result per file, in the order of `files`. The cache folder belongs to one table: after a
// successful run it keeps only the entries this run used, so it does not grow with every edit. A file that cannot be read, or a stream that
// cannot be made, is an error naming the file.
framework::Result<std::vector<CompressedFile>> compress_all(const std::vector<FrontendFile>& files,
                                                            int quality,
                                                            const std::optional<std::filesystem::path>& cache,
                                                            CompressionStats& stats);

}  // namespace kivo::tools
