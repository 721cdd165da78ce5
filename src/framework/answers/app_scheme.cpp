/*
 * Serves the application's bundled assets. A request URL is reduced to a path, then to a
 * normalised asset key, and a fixed list of candidate keys is tried against the asset provider.
 * The body is decoded straight into a buffer that the caller supplies. answer_app_request supplies
 * a vector, so the in-memory answer takes the same path. A page whose bytes are not valid UTF-8 is
 * replaced by its lossy text.
 */
#include "framework/answers/app_scheme.hpp"

#include <optional>

#include "framework/answers/content_type.hpp"
#include "framework/text/percent_encoding.hpp"
#include "framework/text/utf8_text.hpp"

namespace kivo::framework {

std::string app_request_path(std::string_view request_url, std::string_view app_origin) {
    std::string_view url = request_url.substr(0, request_url.find_first_of("?#"));
    std::string_view path;
    // "kivo://localhost.evil/" and "kivo://localhost:1/" are other origins, not paths of ours.
    if (url.starts_with(app_origin)) {
        const std::string_view rest = url.substr(app_origin.size());
        if (rest.empty() || rest.front() == '/') path = rest;
    }
    // Only one trailing slash is removed. A path of just "/" becomes empty and then the home page.
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = percent_decode_lossy(path);
    if (decoded.empty()) decoded = "index.html";
    if (decoded.front() == '/') decoded.erase(0, 1);
    return decoded;
}

std::string asset_key_from_path(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    // The loop runs once more with start equal to the size so that the last segment is taken.
    // Example: "a//./b" gives "/a/b".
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

GetAnswer answer_app_get(const AssetProvider& assets, std::string_view request_url, std::string_view app_origin,
                         const BodyBuffer& buffer) {
    const std::string path = app_request_path(request_url, app_origin);
    const std::string key = asset_key_from_path(path);
    // key "/" would give "//index.html" below; the table has no such key, so the home page
    // answers, as for "/".
    const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};

    // Example: "docs" tries "/docs", "/docs.html", "/docs/index.html", then "/index.html".
    for (const std::string& candidate : candidates) {
        const std::optional<std::uint64_t> length = assets.unpacked_length(candidate);
        if (!length) continue;
        // The buffer is asked for the unpacked length before decoding. If it has no room, the
        // request ends with 500 instead of trying later candidates.
        const std::optional<std::span<std::uint8_t>> room = buffer(*length);
        if (!room) {
            return text_answer(500, "no room for the asset " + path, true, app_origin);
        }
        // A candidate that fails to decode is skipped, and the next candidate asks the buffer
        // again.
        if (!assets.decode_into(candidate, *room)) continue;
        GetAnswer answer;
        answer.status = 200;
        // The type is chosen from the request path, not the candidate key, together with the
        // decoded bytes.
        answer.content_type = content_type_for(path, *room);
        answer.headers.emplace_back("Access-Control-Allow-Origin", std::string(app_origin));
        answer.headers.emplace_back("Content-Type", answer.content_type);
        // DecodedBody records the length of the bytes already decoded into the caller's buffer.
        answer.body = DecodedBody{*length};
        // A page is text whatever its bytes: the engine must not guess another encoding. Pages
        // are small and nearly always valid already, so the copy is the rare case.
        if (candidate.ends_with(".html") &&
            !is_valid_utf8(std::string_view(reinterpret_cast<const char*>(room->data()), room->size()))) {
            const std::string text = utf8_lossy(*room);
            answer.body = std::vector<std::uint8_t>(text.begin(), text.end());
        }
        return answer;
    }
    return text_answer(500, "asset not found: " + path, true, app_origin);
}

SchemeAnswer answer_app_request(const AssetProvider& assets, std::string_view request_url,
                                std::string_view app_origin) {
    std::vector<std::uint8_t> memory;
    // The callback resizes the local vector to each requested size and lends it as the buffer, so
    // a later candidate overwrites what an earlier one wrote.
    GetAnswer got = answer_app_get(assets, request_url, app_origin, [&](std::size_t size) {
        memory.assign(size, 0);
        return std::optional<std::span<std::uint8_t>>(memory);
    });
    SchemeAnswer answer;
    answer.status = got.status;
    answer.content_type = std::move(got.content_type);
    answer.headers = std::move(got.headers);
    // When the answer carries its own bytes they are taken; otherwise the bytes decoded into the
    // vector are.
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&got.body)) {
        answer.body = std::move(*bytes);
    } else {
        answer.body = std::move(memory);
    }
    return answer;
}

}  // namespace kivo::framework
