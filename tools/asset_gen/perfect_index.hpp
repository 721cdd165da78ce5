#pragma once
// The search for the displacement pairs of the one-probe index.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/runtime/error.hpp"

namespace kivo::tools {

struct BuiltIndex {
    std::uint64_t key0 = 0;
    std::uint64_t key1 = 0;
    std::vector<std::uint32_t> displacements;  // d1, d2 per bucket
    std::vector<std::uint32_t> slot_of;        // slot_of[i] is the row of keys[i]
};

// Hash-and-displace: about five keys per bucket; buckets placed largest first, each with the
// first pair (d1, d2) that puts all its keys on free rows. The hash key is fixed and changes
// (deterministically) only when two keys cannot be told apart, so a folder always gives the
// same index.
framework::Result<BuiltIndex> build_index(const std::vector<std::string>& keys);

}  // namespace kivo::tools
