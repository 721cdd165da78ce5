/*
 * Derives a request's origin text from its Origin or Referer header, and decides which documents
 * an inner frame may load, all by comparing origin strings.
 */
#include "framework/access/caller_origin.hpp"

namespace kivo::framework {

std::string origin_of_url(std::string_view url) {
    if (url.starts_with("blob:")) url.remove_prefix(5);
    size_t sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return "null";
    size_t end = url.find_first_of("/?#", sep + 3);
    std::string_view origin = url.substr(0, end);
    if (origin.size() == sep + 3) return "null";
    return std::string(origin);
}

std::optional<std::string> caller_origin(const std::optional<std::string>& origin_header,
                                         const std::optional<std::string>& referer_header) {
    // A present Origin header wins, even when it is empty or "null"; Referer is only the fallback.
    if (origin_header) return *origin_header;
    if (referer_header && !referer_header->empty()) return origin_of_url(*referer_header);
    return std::nullopt;
}

bool subframe_document_allowed(std::string_view url, std::string_view app_origin) {
    // A frame that stays empty, or shows inline markup, runs with its parent's origin.
    if (url == "about:blank" || url == "about:srcdoc") return true;
    return origin_of_url(url) == app_origin;
}

}  // namespace kivo::framework
