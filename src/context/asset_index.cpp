/*
 * Computes the keyed hashes behind the asset table's one-probe index. absorb seeds four 64-bit
 * lanes from the two key halves, feeds the input as little-endian 8-byte words with c rounds each,
 * and closes with one word holding the tail bytes and the low byte of the length. siphash64 and
 * asset_hash then finalise that shared state differently. asset_hash draws two foldings from one
 * state, the second continuing from the first, and keeps three 32-bit pieces of the 128 bits.
 */
#include "context/asset_index.hpp"

#include <cstring>

namespace kivo::context {
namespace {

// b must lie in 1..63, since a shift by 64 is undefined; every call here passes 13, 16, 17, 21 or
// 32.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    // clang-format off: one line per half-round, as the algorithm is written down.
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
    // clang-format on
    void rounds(int n) {
        for (int i = 0; i < n; ++i) round();
    }
    // The result is the XOR of all four lanes, as in SipHash.
    std::uint64_t folded() const { return v0 ^ v1 ^ v2 ^ v3; }
};

std::uint64_t load_le(const unsigned char* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

SipState absorb(std::string_view data, std::uint64_t key0, std::uint64_t key1, bool wide, int c) {
    SipState s{key0 ^ 0x736f6d6570736575ULL, key1 ^ 0x646f72616e646f6dULL, key0 ^ 0x6c7967656e657261ULL,
               key1 ^ 0x7465646279746573ULL};
    // Set only on the asset_hash path, so its state differs from siphash64's before the first
    // round.
    if (wide) s.v1 ^= 0xee;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = data.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t m = load_le(p + i, 8);
        s.v3 ^= m;
        s.rounds(c);
        s.v0 ^= m;
    }
    // E.g. 11 input bytes leave 3 after the loop: they fill the low three bytes and 11 goes in the
    // top byte; when n is a multiple of 8 the tail word holds the length alone.
    const std::uint64_t last = load_le(p + i, n - i) | (static_cast<std::uint64_t>(n & 0xff) << 56);
    s.v3 ^= last;
    s.rounds(c);
    s.v0 ^= last;
    return s;
}

}  // namespace

std::uint64_t siphash64(std::string_view data, std::uint64_t key0, std::uint64_t key1, int c, int d) {
    SipState s = absorb(data, key0, key1, false, c);
    s.v2 ^= 0xff;
    s.rounds(d);
    return s.folded();
}

AssetHash asset_hash(std::string_view key, std::uint64_t key0, std::uint64_t key1) {
    SipState s = absorb(key, key0, key1, true, 1);
    s.v2 ^= 0xee;
    s.rounds(3);
    const std::uint64_t lo = s.folded();
    s.v1 ^= 0xdd;
    s.rounds(3);
    const std::uint64_t hi = s.folded();
    // The low half of lo is dropped: bucket_part is lo's upper 32 bits, and f1 and f2 are the two
    // halves of hi.
    return AssetHash{static_cast<std::uint32_t>(lo >> 32), static_cast<std::uint32_t>(hi),
                     static_cast<std::uint32_t>(hi >> 32)};
}

}  // namespace kivo::context
