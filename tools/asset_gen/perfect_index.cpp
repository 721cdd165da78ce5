/*
 * Searches for a hash-and-displace index that gives every key a row of its own among n rows, n
 * being the key count. try_build hashes every key with one key pair and groups the keys into
 * buckets by the hash's bucket part. It then gives each bucket, largest first, the first
 * displacement pair that puts all of its keys on free rows. build_index calls try_build with up to
 * 64 second hash keys, in a fixed order, until one of them succeeds.
 */
#include "perfect_index.hpp"

#include <algorithm>
#include <numeric>
#include <optional>

#include "context/asset_index.hpp"

namespace kivo::tools {

namespace {

constexpr std::uint64_t kFixedKey0 = 0x6b69766f2d617373ULL;  // "kivo-ass"
constexpr std::uint64_t kFixedKey1 = 0x6574732d7461626cULL;  // "ets-tabl"
constexpr int kKeyAttempts = 64;

std::optional<BuiltIndex> try_build(const std::vector<std::string>& keys, std::uint64_t key0, std::uint64_t key1) {
    const auto n = static_cast<std::uint32_t>(keys.size());
    // About five keys per bucket, rounded up: 12 keys give (12 + 4) / 5 = 3 buckets, and a single
    // key still gets one bucket.
    const std::uint32_t buckets = std::max<std::uint32_t>(1, (n + 4) / 5);
    std::vector<context::AssetHash> hashes(n);
    std::vector<std::vector<std::uint32_t>> members(buckets);
    for (std::uint32_t i = 0; i < n; ++i) {
        hashes[i] = context::asset_hash(keys[i], key0, key1);
        members[hashes[i].bucket_part % buckets].push_back(i);
    }
    std::vector<std::uint32_t> bucket_order(buckets);
    std::iota(bucket_order.begin(), bucket_order.end(), 0u);
    // The stable sort keeps buckets of equal size in bucket-number order, so the search, and with
    // it the index, comes out the same on every run.
    std::stable_sort(bucket_order.begin(), bucket_order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return members[a].size() > members[b].size();
    });

    BuiltIndex built{key0, key1, std::vector<std::uint32_t>(2 * std::size_t{buckets}, 0), std::vector<std::uint32_t>(n)};
    std::vector<bool> taken(n, false);
    // try_mark[s] == generation means slot s is claimed by the pair being tried.
    std::vector<std::uint64_t> try_mark(n, 0);
    std::uint64_t generation = 0;
    std::vector<std::uint32_t> placed;
    for (const std::uint32_t b : bucket_order) {
        const auto& keys_here = members[b];
        if (keys_here.empty()) continue;
        bool done = false;
        for (std::uint32_t d1 = 0; d1 < n && !done; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n && !done; ++d2) {
                // A new generation voids all earlier marks at once, so try_mark never has to be
                // cleared between pairs.
                ++generation;
                placed.clear();
                bool fits = true;
                for (const std::uint32_t k : keys_here) {
                    const std::uint32_t s = context::asset_slot(hashes[k], d1, d2, n);
                    // A slot marked with this generation was already claimed by an earlier key of
                    // the same bucket under this pair.
                    if (taken[s] || try_mark[s] == generation) {
                        fits = false;
                        break;
                    }
                    try_mark[s] = generation;
                    placed.push_back(s);
                }
                if (!fits) continue;
                for (std::size_t j = 0; j < keys_here.size(); ++j) {
                    taken[placed[j]] = true;
                    built.slot_of[keys_here[j]] = placed[j];
                }
                built.displacements[2 * std::size_t{b}] = d1;
                built.displacements[2 * std::size_t{b} + 1] = d2;
                done = true;
            }
        }
        if (!done) return std::nullopt;
    }
    return built;
}

}  // namespace

framework::Result<BuiltIndex> build_index(const std::vector<std::string>& keys) {
    if (keys.empty()) return framework::fail("index", "no keys to index");
    for (int attempt = 0; attempt < kKeyAttempts; ++attempt) {
        if (auto built = try_build(keys, kFixedKey0, kFixedKey1 + static_cast<std::uint64_t>(attempt))) {
            return std::move(*built);
        }
    }
    return framework::fail("index", "no collision-free index found for " + std::to_string(keys.size()) + " keys");
}

}  // namespace kivo::tools
