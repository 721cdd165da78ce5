/*
 * Turns an asset URL into a decoded file path, and a Range header into the part of a file to send.
 * asset_path_from_url strips the fixed prefix and any query or fragment, then decodes strictly.
 * plan_byte_range parses a single byte range and builds its plan with the whole, unsatisfiable and
 * partial helpers. Anything it cannot read falls back to the whole file. Neither function keeps
 * state between calls.
 */
#include "framework/answers/asset_protocol.hpp"

#include <limits>

#include "framework/text/percent_encoding.hpp"

namespace kivo::framework {

Result<std::string> asset_path_from_url(std::string_view url) {
    if (!url.starts_with(asset_url_prefix)) {
        return fail("url", "not an asset URL: \"" + std::string(url) + "\"");
    }
    std::string_view encoded = url.substr(asset_url_prefix.size());
    // find_first_of gives npos when there is no "?" or "#", and substr(0, npos) then keeps the
    // whole remainder.
    encoded = encoded.substr(0, encoded.find_first_of("?#"));
    if (encoded.empty()) return fail("url", "asset URL without a path: \"" + std::string(url) + "\"");
    return percent_decode_strict(encoded);
}

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Digits only; a number too large for 64 bits saturates, which lies past any file.
std::optional<std::uint64_t> number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // The test checks, before multiplying, whether v * 10 + digit would pass the maximum. Once
        // v is saturated the test stays true, so later digits leave it at the maximum.
        if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            v = std::numeric_limits<std::uint64_t>::max();
        } else {
            v = v * 10 + digit;
        }
    }
    return v;
}

ByteRangePlan whole(std::uint64_t size) { return ByteRangePlan{200, 0, size, {}}; }

ByteRangePlan unsatisfiable(std::uint64_t size) { return ByteRangePlan{416, 0, 0, "bytes */" + std::to_string(size)}; }

ByteRangePlan partial(std::uint64_t first, std::uint64_t last, std::uint64_t size) {
    // The length counts both ends, so first 0 and last 499 of 1000 bytes give length 500 and
    // "bytes 0-499/1000". Callers keep first <= last.
    return ByteRangePlan{206, first, last - first + 1,
                         "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size)};
}

}  // namespace

ByteRangePlan plan_byte_range(std::optional<std::string_view> range_header, std::uint64_t file_size) {
    if (!range_header) return whole(file_size);
    std::string_view spec = trim(*range_header);
    if (!spec.starts_with("bytes=")) return whole(file_size);
    spec = trim(spec.substr(6));
    // A list of ranges is never split into parts; the whole file answers it.
    if (spec.find(',') != std::string_view::npos) return whole(file_size);
    const std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return whole(file_size);
    const std::string_view first_text = trim(spec.substr(0, dash));
    const std::string_view last_text = trim(spec.substr(dash + 1));

    if (first_text.empty()) {
        const auto suffix = number(last_text);
        if (!suffix) return whole(file_size);
        // "bytes=-0" asks for no bytes, and an empty file has none to give, so both cases are 416.
        if (*suffix == 0 || file_size == 0) return unsatisfiable(file_size);
        // A suffix longer than the file is clamped: "bytes=-500" on 200 bytes gives n = 200, which
        // yields bytes 0-199.
        const std::uint64_t n = std::min(*suffix, file_size);
        return partial(file_size - n, file_size - 1, file_size);
    }
    const auto first = number(first_text);
    if (!first) return whole(file_size);
    // An open end such as "bytes=500-" starts at the maximum and is cut to the file's last byte
    // further down.
    std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
    if (!last_text.empty()) {
        const auto parsed = number(last_text);
        // An end before the start counts as unreadable, so the whole file is sent rather than a
        // 416.
        if (!parsed || *parsed < *first) return whole(file_size);
        last = *parsed;
    }
    if (*first >= file_size) return unsatisfiable(file_size);
    // For "bytes=100-9999" on 1000 bytes, last is cut to 999, giving 206 with start 100 and length
    // 900.
    return partial(*first, std::min(last, file_size - 1), file_size);
}

}  // namespace kivo::framework
