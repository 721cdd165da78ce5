/*
 * Checks that text is valid UTF-8, and turns arbitrary bytes into valid UTF-8. Both walk the bytes
 * one character at a time with utf8_sequence_length from the header.
 */
#include "framework/text/utf8_text.hpp"

#include <cstring>

namespace kivo::framework {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";
constexpr std::uint64_t high_bits = 0x8080808080808080ull;

}  // namespace

bool is_valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Stores and arguments are mostly ASCII: skip it eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            // Any byte of 0x80 or above in the word stops the fast path, and the byte loop below
            // finds it.
            if (word & high_bits) break;
            p += 8;
        }
        while (p < end && *p < 0x80) ++p;
        if (p == end) break;
        const std::size_t n = utf8_sequence_length(p, static_cast<std::size_t>(end - p));
        if (n == 0) return false;
        p += n;
    }
    return true;
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t n = utf8_sequence_length(bytes.data() + i, bytes.size() - i, &bad);
        if (n > 0) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), n);
            i += n;
        } else {
            out += replacement_character;
            // Skips the maximal invalid subpart, at least one byte, so the loop always advances:
            // E2 82 41 gives one U+FFFD for E2 82, then "A".
            i += bad;
        }
    }
    return out;
}

std::string utf8_lossy(std::string_view bytes) {
    return utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace kivo::framework
