#pragma once
// The one-probe index of the asset table: hash-and-displace over SipHash-1-3.
// The generator and the running program share this file, so a key lands on the same row in both.
#include <cstdint>
#include <span>
#include <string_view>

namespace kivo::context {

struct AssetHash {
    std::uint32_t bucket_part;  // selects the displacement pair
    std::uint32_t f1;
    std::uint32_t f2;
};

// SipHash-1-3 with a 128-bit result, split into the three parts the index uses.
AssetHash asset_hash(std::string_view key, std::uint64_t key0, std::uint64_t key1);

// The 64-bit SipHash with `c` compression and `d` finalisation rounds, exposed so that the
// implementation can be checked against the published vectors.
std::uint64_t siphash64(std::string_view data, std::uint64_t key0, std::uint64_t key1, int c, int d);

// Row of a hash given the displacement pairs (d1, d2 flattened) and the row count.
inline std::uint32_t asset_slot(const AssetHash& h, std::uint32_t d1, std::uint32_t d2, std::uint32_t rows) {
    const std::uint64_t mixed = static_cast<std::uint64_t>(h.f1) * d1 + h.f2 + d2;
    return static_cast<std::uint32_t>(mixed % rows);
}

struct AssetIndex {
    std::uint64_t key0 = 0;
    std::uint64_t key1 = 0;
    std::span<const std::uint32_t> displacements;  // 2 per bucket
    std::uint32_t rows = 0;

    std::uint32_t buckets() const { return static_cast<std::uint32_t>(displacements.size() / 2); }
    // The one candidate row for `key`; meaningful only when rows > 0.
    std::uint32_t slot(std::string_view key) const {
        const AssetHash h = asset_hash(key, key0, key1);
        const std::uint32_t b = h.bucket_part % buckets();
        return asset_slot(h, displacements[2 * b], displacements[2 * b + 1], rows);
    }
};

}  // namespace kivo::context
