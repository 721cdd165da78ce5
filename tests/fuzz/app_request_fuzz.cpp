// The application scheme's answer for any request URL, over the fixture front end. Whatever the
// URL, the answer is one file of the table exactly as served (a page as UTF-8 text) or the home
// page: a key never reaches past the table. Keys are rooted, clean and stable.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "context/embedded_assets.hpp"
#include "framework/answers/app_scheme.hpp"
#include "framework/text/utf8_text.hpp"
#include "fuzz_support.hpp"

namespace {

using kivo::fuzz::require;
constexpr std::string_view kOrigin = "kivo://localhost";

struct Table {
    kivo::context::EmbeddedAssets assets = kivo::context::embedded_assets();
    std::map<std::string, std::vector<std::uint8_t>> served;  // key -> body as the scheme sends it
    Table() {
        for (const auto& row : assets.rows()) {
            auto bytes = assets.get(row.key);
            require(bytes.has_value(), "every fixture row unpacks");
            if (row.key.ends_with(".html")) {
                std::string text = kivo::framework::utf8_lossy(*bytes);
                bytes->assign(text.begin(), text.end());
            }
            served.emplace(std::string(row.key), std::move(*bytes));
        }
        require(served.contains("/index.html"), "the fixture has a home page");
    }
};

const Table& table() {
    static Table t;
    return t;
}

void check_key(std::string_view path) {
    const std::string key = kivo::framework::asset_key_from_path(path);
    require(key.starts_with('/'), "a key is rooted", key);
    require(key == "/" || !key.ends_with('/'), "a key never ends in /", key);
    require(key.find("//") == std::string::npos, "a key has no empty segment", key);
    require(key.find('\\') == std::string::npos, "a key has no backslash", key);
    require(key.find("/./") == std::string::npos && !key.ends_with("/."), "a key has no . segment", key);
    require(kivo::framework::asset_key_from_path(key) == key, "a key is its own key", key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Table& t = table();
    kivo::fuzz::Fields in(data, size);
    const std::uint8_t mode = in.byte();
    std::string url(in.rest());
    // Mostly paths under our origin; sometimes the URL exactly as given (another origin, junk).
    if (mode % 4 != 0) url = std::string(kOrigin) + (mode % 4 == 1 ? "/" : "") + url;

    const std::string path = kivo::framework::app_request_path(url, kOrigin);
    check_key(path);
    check_key(url);

    const kivo::framework::SchemeAnswer answer = kivo::framework::answer_app_request(t.assets, url, kOrigin);
    require(answer.status == 200, "the home page answers every request", url);
    const std::string key = kivo::framework::asset_key_from_path(path);
    const std::vector<std::uint8_t>* expected = nullptr;
    for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        if (auto it = t.served.find(candidate); it != t.served.end()) {
            expected = &it->second;
            break;
        }
    }
    require(expected != nullptr && answer.body == *expected, "the answer is the first present fallback's file", url);

    int allow_origin = 0, content_type = 0;
    for (const auto& [name, value] : answer.headers) {
        if (name == "Access-Control-Allow-Origin") {
            ++allow_origin;
            require(value == kOrigin, "only the application origin is allowed", value);
        } else if (name == "Content-Type") {
            ++content_type;
            require(value == answer.content_type && !value.empty(), "the type header is the answer's type", value);
        } else {
            kivo::fuzz::broken("no other header is sent", name);
        }
    }
    require(allow_origin == 1 && content_type == 1, "each header is sent once", url);
    return 0;
}
