/*
 * Decodes percent escapes in URL text in two ways. The lossy decoder keeps malformed escapes
 * literally and repairs the result as UTF-8; the strict one fails on a malformed escape or a
 * decoded NUL. Both scan the text once, using escape_at to read a "%XX" at the current position.
 */
#include "framework/text/percent_encoding.hpp"

#include "framework/text/utf8_text.hpp"

namespace kivo::framework {

namespace {

// The byte of the escape at text[i] ("%XX"), or -1 when there is none.
int escape_at(std::string_view text, std::size_t i) {
    // Both hex digits must lie inside the text: a "%4" at the end of the text gives -1.
    if (text[i] != '%' || i + 2 >= text.size()) return -1;
    const int hi = hex_digit_value(text[i + 1]);
    const int lo = hex_digit_value(text[i + 2]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int b = escape_at(text, i);
        if (b >= 0) {
            bytes += static_cast<char>(b);
            // Skips the two hex digits just consumed, so "%41%" becomes "A%".
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return utf8_lossy(bytes);
}

Result<std::string> percent_decode_strict(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            const int b = escape_at(text, i);
            if (b < 0) return fail("url", "invalid percent escape in \"" + std::string(text) + "\"");
            if (b == 0) return fail("url", "a NUL byte is not allowed in \"" + std::string(text) + "\"");
            bytes += static_cast<char>(b);
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

}  // namespace kivo::framework
