#pragma once
// The answer to a GET of a local file's asset URL, for the asset scheme and the page bridge alike.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/answers/get_answer.hpp"

namespace kivo::framework {

// Who asks, as the engine tells it: the request's Origin and Referer headers and the URL of the
// window's top page (nothing when the request belongs to no window).
struct AssetCaller {
    std::optional<std::string> origin_header;
    std::optional<std::string> referer_header;
    std::optional<std::string> top_url;
};

struct AssetGet {
    std::string_view url;
    std::optional<std::string_view> range;  // the Range header
    AssetCaller caller;
};

// A bounded range is read into memory by the scheme; a page asking for more gets this much.
inline constexpr std::uint64_t max_bounded_range = 16u << 20;

using AssetPathCheck = std::function<bool(const std::filesystem::path&)>;

// In order:
// - 403 "forbidden" (no CORS header) when the caller's origin is another than `app_origin`, or
//   the window's top page is not of `app_origin`;
// - 400 with the URL error's text when the URL names no path;
// - 403 "forbidden path: <path>" outside the asset scope (`allowed`);
// - 404 (ENOENT) or 403 with the OS error's text when the file does not open, 404 "not a file:
//   <path>" when it is no regular file;
// - the file typed from the desktop's MIME database by its name and first bytes
//   (local_content_type), and for the Range header: 200 whole, 206 one
//   range (a bounded range cut to max_bounded_range, as its Content-Range says), 416 with an
//   empty body; 500 with the OS error's text when the file cannot be positioned.
// Text answers other than the first carry Access-Control-Allow-Origin; file answers also
// Access-Control-Expose-Headers, Accept-Ranges and Content-Range where there is a range.
GetAnswer answer_asset_get(const AssetGet& get, std::string_view app_origin, const AssetPathCheck& allowed);

}  // namespace kivo::framework
