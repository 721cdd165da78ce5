/*
 * Reads bytes as UTF-8, either replacing each invalid sequence with U+FFFD or reporting whether
 * every sequence is valid. Both walk the bytes with valid_sequence, which accepts only shortest
 * forms, no surrogates and nothing above U+10FFFF.
 */
#include "framework/utf8_text.hpp"

namespace kivo::framework {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence at `p`, or 0 with `bad` set to how many bytes to replace.
std::size_t valid_sequence(const std::uint8_t* p, std::size_t left, std::size_t& bad) {
    const std::uint8_t b0 = p[0];
    if (b0 < 0x80) return 1;
    std::size_t need;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    std::size_t i = 1;
    // The first continuation byte has the lead byte's narrower range (80..8F after F4); the rest
    // are 80..BF. Stopping at the first byte out of range leaves i as the count to replace: F0 90
    // 41 gives bad 2.
    for (; i < need && i < left; ++i) {
        const std::uint8_t lower = i == 1 ? lo : 0x80;
        const std::uint8_t upper = i == 1 ? hi : 0xBF;
        if (p[i] < lower || p[i] > upper) break;
    }
    if (i == need) return need;
    bad = i;
    return 0;
}

}  // namespace

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t n = valid_sequence(bytes.data() + i, bytes.size() - i, bad);
        if (n > 0) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), n);
            i += n;
        } else {
            out += kReplacement;
            // bad is at least 1, so the loop always advances.
            i += bad;
        }
    }
    return out;
}

bool utf8_valid(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t n = valid_sequence(bytes.data() + i, bytes.size() - i, bad);
        // Stops at the first invalid sequence; empty input counts as valid.
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    return utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace kivo::framework
