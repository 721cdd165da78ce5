#pragma once
// The content type a page receives for a file: the bytes' magic number first, then the name.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kivo::framework {

// The type that the file's first bytes announce, or nothing when they announce none. Of text
// it knows only an XML declaration and the opening of a page, so a script path answered
// with the home page is served as the page it is, and fails to load as a module.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes);

// The type for the text after the last "." of `path` (the whole path when it has none);
// an unknown extension gives "text/html".
std::string_view content_type_for_extension(std::string_view path);

// The served type: a ".svg" path by its extension; otherwise the sniffed type, unless the
// sniffer finds nothing or "text/plain", in which case the extension decides.
std::string content_type_for(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace kivo::framework
