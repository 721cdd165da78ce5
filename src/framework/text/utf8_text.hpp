#pragma once
// UTF-8: the one validator behind every reader that must refuse bad text (stores, page
// arguments), and bytes read as text for the places where a page must get text even from bad
// bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kivo::framework {

// The character that starts at `p` (`left` > 0 bytes readable): the length of its UTF-8
// sequence when that is valid (shortest form, no UTF-16 surrogate, nothing above U+10FFFF),
// otherwise 0 with `*invalid` (when given) set to the length of the maximal invalid subpart,
// at least 1: the bytes a decoder replaces with one U+FFFD.
inline std::size_t utf8_sequence_length(const unsigned char* p, std::size_t left, std::size_t* invalid = nullptr) {
    const unsigned char b0 = p[0];
    if (b0 < 0x80) return 1;
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range; later bytes are 80..BF
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        if (b0 == 0xE0) lo = 0xA0;  // shorter forms
        if (b0 == 0xED) hi = 0x9F;  // no UTF-16 surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        if (b0 == 0xF0) lo = 0x90;  // shorter forms
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        if (invalid) *invalid = 1;
        return 0;
    }
    std::size_t i = 1;
    if (i < left && p[1] >= lo && p[1] <= hi) {
        for (++i; i < need && i < left; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF) break;
    }
    if (i == need) return need;
    if (invalid) *invalid = i;
    return 0;
}

// Whether all of `text` is valid UTF-8.
bool is_valid_utf8(std::string_view text);

// The bytes with every invalid UTF-8 sequence replaced by U+FFFD, one replacement for each
// maximal invalid subpart, as browsers decode text.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);
std::string utf8_lossy(std::string_view bytes);

}  // namespace kivo::framework
