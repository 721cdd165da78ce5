#pragma once
// Bytes read as UTF-8 text, for the places where a page must get text even from bad bytes.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kivo::framework {

// The bytes with every invalid UTF-8 sequence replaced by U+FFFD, one replacement for each
// maximal invalid subpart, as browsers decode text.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);
std::string utf8_lossy(std::string_view bytes);

// Whether the bytes are UTF-8 throughout, so utf8_lossy would give them back unchanged.
bool utf8_valid(std::span<const std::uint8_t> bytes);

}  // namespace kivo::framework
