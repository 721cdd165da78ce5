#pragma once
// The asset scheme for local files: which file a URL names, and which bytes of it to send.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/runtime/error.hpp"

namespace kivo::framework {

inline constexpr std::string_view asset_url_prefix = "asset://localhost/";

// The file path of "asset://localhost/" + encodeURIComponent(path). Anything after a "?" or
// "#" is not part of the path. Another prefix, an empty path, an invalid escape or a NUL is
// an error ("url").
Result<std::string> asset_path_from_url(std::string_view url);

// What to send of a file of `file_size` bytes for an optional "Range" request header.
struct ByteRangePlan {
    int status = 200;           // 200 whole file, 206 one range, 416 not satisfiable
    std::uint64_t start = 0;    // first byte sent
    std::uint64_t length = 0;   // bytes sent (0 for 416)
    std::string content_range;  // "bytes a-b/size" for 206, "bytes */size" for 416, else empty
};

// One range "bytes=a-b", "bytes=a-" or "bytes=-n" gives 206 (an end past the file is cut to
// its last byte) or 416 when no byte of it lies in the file. No header, a header that does
// not parse, and several ranges give the whole file.
ByteRangePlan plan_byte_range(std::optional<std::string_view> range_header, std::uint64_t file_size);

}  // namespace kivo::framework
