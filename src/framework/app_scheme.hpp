#pragma once
// The application scheme: what a page under the application origin receives for a URL.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/assets.hpp"

namespace kivo::framework {

struct SchemeAnswer {
    int status = 200;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// The request path of `request_url`: cut at the first "?" or "#"; what follows `app_origin`
// (any other origin gives the empty path); one trailing "/" removed; percent-decoded with
// U+FFFD for invalid UTF-8; "index.html" when empty; one leading "/" removed.
std::string app_request_path(std::string_view request_url, std::string_view app_origin);

// The asset key of a path: rooted, split at "/" and "\", empty and "." segments dropped,
// ".." kept as it is (it then matches no key), joined with "/".
std::string asset_key_from_path(std::string_view path);

// The whole answer: the first present of key, key + ".html", key + "/index.html",
// "/index.html"; status 500 when even the home page is absent.
SchemeAnswer answer_app_request(const AssetProvider& assets, std::string_view request_url,
                                std::string_view app_origin);

}  // namespace kivo::framework
