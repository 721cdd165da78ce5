#pragma once
// The content type of a user's local file, as the desktop itself would type it: the freedesktop
// shared-mime-info database, by the file's name and first bytes. The application's own files
// keep the table's rule (content_type.hpp); a local file is anything a user has, so its type
// must not fall back to a page.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kivo::framework {

// How many of a file's first bytes the database's magic rules look at, at most.
inline constexpr std::size_t local_sniff_bytes = 4096;

// The MIME type for a file at `path` whose first bytes are `head` (up to local_sniff_bytes):
// the name decides when it names one type, the bytes otherwise. Data the database does not
// know is "application/octet-stream", text it does not know "text/plain"; only a file named or
// sniffed as a page is "text/html".
std::string local_content_type(std::string_view path, std::span<const std::uint8_t> head);

}  // namespace kivo::framework
