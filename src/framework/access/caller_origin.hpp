#pragma once
// Which page sent a request, from the headers the engine sets. The engine adds Origin to
// cross-origin requests but leaves it out of same-origin ones on the application's own scheme,
// where its Referer names the page instead; page scripts can forge neither header, only leave
// the Referer out (and such a request is then nobody's).
#include <optional>
#include <string>
#include <string_view>

namespace kivo::framework {

// The caller's origin ("kivo://localhost", "http://127.0.0.1:8000", "null"), or nothing when
// the request names no page.
std::optional<std::string> caller_origin(const std::optional<std::string>& origin_header,
                                         const std::optional<std::string>& referer_header);

// The origin part of a URL: scheme "://" authority, or "null" for a URL with no authority. A
// blob: URL has the origin of the page that made it.
std::string origin_of_url(std::string_view url);

// Whether a frame inside the window (not the top one) may show the document at `url`: pages
// of the application origin and its blobs only. Media and images of a frame carry neither
// Origin nor Referer, so a page of another origin inside the window could otherwise load any
// local file through the asset scheme.
bool subframe_document_allowed(std::string_view url, std::string_view app_origin);

}  // namespace kivo::framework
