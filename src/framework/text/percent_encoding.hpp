#pragma once
// Percent-decoding of URL paths.
#include <string>
#include <string_view>

#include "framework/runtime/error.hpp"

namespace kivo::framework {

// The value of one hexadecimal digit, either case; -1 for any other character.
constexpr int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every "%XX" becomes its byte; a "%" not followed by two hex digits stays as it is; the
// result is then read as UTF-8 with invalid sequences replaced by U+FFFD. Never fails.
std::string percent_decode_lossy(std::string_view text);

// Every "%XX" becomes its byte; a "%" not followed by two hex digits, or a decoded NUL, is an
// error ("url"), since such a text was not made by a percent-encoder and a NUL would cut a
// file path short.
Result<std::string> percent_decode_strict(std::string_view text);

}  // namespace kivo::framework
