/*
 * Answers a request on the application origin from the embedded assets. app_request_path reduces
 * the URL to a decoded path, and asset_key_from_path turns that into a rooted key.
 * answer_app_request then tries fallback keys in order until the provider returns bytes. HTML
 * assets pass through lossy UTF-8 conversion before being sent.
 */
#include "framework/app_scheme.hpp"

#include <optional>

#include "framework/content_type.hpp"
#include "framework/percent_encoding.hpp"
#include "framework/utf8_text.hpp"

namespace kivo::framework {

std::string app_request_path(std::string_view request_url, std::string_view app_origin) {
    std::string_view url = request_url.substr(0, request_url.find_first_of("?#"));
    std::string_view path;
    // "kivo://localhost.evil/" and "kivo://localhost:1/" are other origins, not paths of ours.
    if (url.starts_with(app_origin)) {
        const std::string_view rest = url.substr(app_origin.size());
        if (rest.empty() || rest.front() == '/') path = rest;
    }
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = percent_decode_lossy(path);
    // An empty path, which comes from the bare origin or from another origin, becomes the home
    // page.
    if (decoded.empty()) decoded = "index.html";
    if (decoded.front() == '/') decoded.erase(0, 1);
    return decoded;
}

std::string asset_key_from_path(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    // The <= visits the segment after the last separator; start = size + 1 ends the loop. For
    // example, "a//./b\c" gives "/a/b/c".
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (!segment.empty() && segment != ".") {
            key += '/';
            key += segment;
        }
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

SchemeAnswer answer_app_request(const AssetProvider& assets, std::string_view request_url,
                                std::string_view app_origin) {
    const std::string path = app_request_path(request_url, app_origin);
    const std::string key = asset_key_from_path(path);
    // key "/" would give "//index.html" below; the table has no such key, so the home page
    // answers, as for "/".
    const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};

    SchemeAnswer answer;
    answer.headers.emplace_back("Access-Control-Allow-Origin", std::string(app_origin));
    for (const std::string& candidate : candidates) {
        std::optional<std::vector<std::uint8_t>> bytes = assets.get(candidate);
        if (!bytes) continue;
        answer.status = 200;
        // The type is chosen from the request path, not from the candidate that matched. On a
        // fallback, the path's extension only counts when the bytes sniff as nothing or
        // "text/plain".
        answer.content_type = content_type_for(path, *bytes);
        if (candidate.ends_with(".html")) {
            // Only candidates ending in ".html" go through utf8_lossy; all other bytes are moved
            // unchanged.
            const std::string text = utf8_lossy(*bytes);
            answer.body.assign(text.begin(), text.end());
        } else {
            answer.body = std::move(*bytes);
        }
        answer.headers.emplace_back("Content-Type", answer.content_type);
        return answer;
    }
    // Status 500, not 404, is sent only when even "/index.html" is absent; the allow-origin header
    // added above still goes out.
    answer.status = 500;
    answer.content_type = "text/plain";
    answer.headers.emplace_back("Content-Type", answer.content_type);
    const std::string text = "asset not found: " + path;
    answer.body.assign(text.begin(), text.end());
    return answer;
}

}  // namespace kivo::framework
