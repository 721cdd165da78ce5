#pragma once
// The application scheme: what a page under the application origin receives for a URL.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/answers/assets.hpp"
#include "framework/answers/get_answer.hpp"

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

// The answer to a GET of `request_url`: the first present of key, key + ".html",
// key + "/index.html", "/index.html", decoded into `buffer` and typed by its path and bytes
// (body DecodedBody); a page whose bytes are not valid UTF-8 is answered as its lossy text
// instead (body bytes). Status 500 (text/plain "asset not found: <path>") when even the home
// page is absent, or when `buffer` has no room. Headers: Access-Control-Allow-Origin
// `app_origin`, Content-Type.
GetAnswer answer_app_get(const AssetProvider& assets, std::string_view request_url, std::string_view app_origin,
                         const BodyBuffer& buffer);

// The same answer with its body in memory.
SchemeAnswer answer_app_request(const AssetProvider& assets, std::string_view request_url, std::string_view app_origin);

}  // namespace kivo::framework
