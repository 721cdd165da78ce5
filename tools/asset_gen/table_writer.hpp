#pragma once
// The generated sources of an asset table: the blob, the assembler file that embeds it, the
// table source, and the dependency file that lists what they were made from.
#include <filesystem>
#include <string>
#include <vector>

#include "compression.hpp"
#include "frontend_walk.hpp"
#include "perfect_index.hpp"

namespace kivo::tools {

struct TableOutputs {
    std::filesystem::path blob;
    std::filesystem::path assembly;
    std::filesystem::path source;
    std::filesystem::path depfile;  // empty: none
    std::string symbol;             // the blob's linker symbol
};

framework::Result<void> write_table(const TableOutputs& out, const FrontendListing& listing,
                                    const std::vector<CompressedFile>& files, const BuiltIndex& index);

}  // namespace kivo::tools
