/*
 * Tests how app-scheme URLs turn into answers. app_request_path reduces a URL to a decoded request
 * path, and asset_key_from_path turns a path into a table key. answer_app_request turns a whole
 * URL into a status, type, headers and body. Most cases use the embedded fixture table; MapAssets
 * builds small tables to isolate fallback order and the missing-home-page error.
 */
#include "framework/answers/app_scheme.hpp"

#include <gtest/gtest.h>

#include <map>

#include "context/embedded_assets.hpp"
#include "fixture.hpp"

namespace kivo::framework {
namespace {

using test::fixture_bytes;

// Requests are judged against this exact origin, and it comes back as the
// Access-Control-Allow-Origin value in every answer checked below.
constexpr std::string_view kOrigin = "kivo://localhost";

// The query and fragment are cut at whichever of ? or # comes first. One leading and one trailing
// slash are dropped, and %XX decodes in either hex case. A decoded sequence that is not valid
// UTF-8 becomes U+FFFD, while a malformed escape stays as literal text. An empty URL or an origin
// that is not exactly kOrigin, including a longer host or an added port, gives index.html.
TEST(AppScheme, RequestPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"kivo://localhost/hub/index.html", "hub/index.html"},
        {"kivo://localhost/hub/index.html?tool=merge#top", "hub/index.html"},
        {"kivo://localhost/hub/index.html#a?b", "hub/index.html"},
        {"kivo://localhost/", "index.html"},
        {"kivo://localhost", "index.html"},
        {"kivo://localhost?x=1", "index.html"},
        {"kivo://localhost/tools/merge-pdf/", "tools/merge-pdf"},
        {"kivo://localhost/tools/merge-pdf//", "tools/merge-pdf/"},
        {"kivo://localhost/tools/merge%2Dpdf", "tools/merge-pdf"},
        {"kivo://localhost/tools/merge%2dpdf/", "tools/merge-pdf"},
        {"kivo://localhost/caf%C3%A9", "caf\xC3\xA9"},
        {"kivo://localhost/a%FFb", "a\xEF\xBF\xBD" "b"},
        {"kivo://localhost/a%zz%4", "a%zz%4"},
        {"kivo://localhost//x", "/x"},
        {"kivo://localhost/%2F", "/"},
        {"https://example.com/hub/index.html", "index.html"},
        {"kivo://localhost.evil/hub/index.html", "index.html"},
        {"kivo://localhost:8080/hub/index.html", "index.html"},
        {"", "index.html"},
    };
    for (const auto& [url, path] : cases) EXPECT_EQ(app_request_path(url, kOrigin), path) << url;
}

// Keys always start with one slash. Backslashes count as slashes, and repeated slashes, "."
// segments and a trailing slash collapse. ".." is kept as a literal segment, and both "" and "."
// give the root key "/".
TEST(AppScheme, KeyFromPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"hub/index.html", "/hub/index.html"},
        {"/hub/index.html", "/hub/index.html"},
        {"hub\\index.html", "/hub/index.html"},
        {"\\hub//./index.html", "/hub/index.html"},
        {"tools/merge-pdf/index.html", "/tools/merge-pdf/index.html"},
        {"a/", "/a"},
        {"../secret", "/../secret"},
        {"a/../b", "/a/../b"},
        {".", "/"},
        {"", "/"},
    };
    for (const auto& [path, key] : cases) EXPECT_EQ(asset_key_from_path(path), key) << path;
}

// Every URL must answer 200 with the bytes of the key in served. The content type follows the file
// actually served, so a missing script or stylesheet comes back as text/html.
TEST(AppScheme, AnswersFromTheTableWithFallbacks) {
    const context::EmbeddedAssets assets = context::embedded_assets();
    struct Case {
        const char* url;
        const char* served;  // the key whose bytes come back
        const char* type;
    };
    // Matching is case-sensitive and ".." is never resolved, so traversal attempts, decoded or
    // not, and wrongly cased paths only reach the home page. The .onnx model is typed text/html
    // because its extension is not in the type table.
    const Case cases[] = {
        {"kivo://localhost/hub/index.html", "/hub/index.html", "text/html"},
        {"kivo://localhost//hub//index.html", "/hub/index.html", "text/html"},
        {"kivo://localhost/hub\\index.html", "/hub/index.html", "text/html"},
        {"kivo://localhost/hub/index.html?x=1#y", "/hub/index.html", "text/html"},
        {"kivo://localhost/hub/index.html#frame", "/hub/index.html", "text/html"},
        {"kivo://localhost/", "/index.html", "text/html"},
        {"kivo://localhost", "/index.html", "text/html"},
        {"kivo://localhost/tools/merge-pdf", "/tools/merge-pdf/index.html", "text/html"},
        {"kivo://localhost/tools/merge-pdf/", "/tools/merge-pdf/index.html", "text/html"},
        {"kivo://localhost/tools/merge%2Dpdf/", "/tools/merge-pdf/index.html", "text/html"},
        {"kivo://localhost/tools", "/tools/index.html", "text/html"},
        {"kivo://localhost/about", "/about.html", "text/html"},
        {"kivo://localhost/assets/app.js", "/assets/app.js", "text/javascript"},
        // A module that is not there gets the home page as a page, so its import fails.
        {"kivo://localhost/assets/missing-B5Ylc.js", "/index.html", "text/html"},
        {"kivo://localhost/assets/missing.css", "/index.html", "text/html"},
        {"kivo://localhost/models/u2netp.onnx", "/models/u2netp.onnx", "text/html"},
        // ".." stays in the key and matches nothing: the table is all that can be reached.
        {"kivo://localhost/hub/../about.html", "/index.html", "text/html"},
        {"kivo://localhost/../../etc/passwd", "/index.html", "text/html"},
        {"kivo://localhost/%2E%2E/about.html", "/index.html", "text/html"},
        {"kivo://localhost/HUB/index.html", "/index.html", "text/html"},
        {"kivo://localhost/hub/Index.html", "/index.html", "text/html"},
        {"https://example.com/about.html", "/index.html", "text/html"},
    };
    for (const Case& c : cases) {
        const SchemeAnswer answer = answer_app_request(assets, c.url, kOrigin);
        EXPECT_EQ(answer.status, 200) << c.url;
        EXPECT_EQ(answer.content_type, c.type) << c.url;
        EXPECT_EQ(answer.body, fixture_bytes(c.served)) << c.url;
        // Headers are compared as an ordered vector, so there must be exactly these two, with the
        // origin first.
        const std::vector<std::pair<std::string, std::string>> headers = {
            {"Access-Control-Allow-Origin", "kivo://localhost"}, {"Content-Type", c.type}};
        EXPECT_EQ(answer.headers, headers) << c.url;
    }
}

// legacy.html holds bytes that are not valid UTF-8. When served as a page, each bad sequence
// becomes U+FFFD.
TEST(AppScheme, PagesAreServedAsValidUtf8) {
    const context::EmbeddedAssets assets = context::embedded_assets();
    const SchemeAnswer answer = answer_app_request(assets, "kivo://localhost/legacy.html", kOrigin);
    ASSERT_EQ(answer.status, 200);
    const std::string body(answer.body.begin(), answer.body.end());
    EXPECT_EQ(body, "<!DOCTYPE html>\n<html><body>caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD end</body></html>\n");
    // Other files keep their bytes, valid UTF-8 or not.
    const SchemeAnswer picture = answer_app_request(assets, "kivo://localhost/favicon-32x32.png", kOrigin);
    EXPECT_EQ(picture.body, fixture_bytes("/favicon-32x32.png"));
}

// A minimal AssetProvider over an in-memory map, so a test controls exactly which keys exist. The
// std::less<> comparator lets find take a string_view key directly, and csp_hashes offers none.
class MapAssets : public AssetProvider {
public:
    std::map<std::string, std::string, std::less<>> files;
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
        const auto it = files.find(key);
        if (it == files.end()) return std::nullopt;
        return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
    }
    std::vector<ScriptHash> csp_hashes(std::string_view) const override { return {}; }
};

// The exact key beats key.html, which beats key/index.html: "/a" gives plain and "/b" gives
// b.html. "/c/" loses its slash and finds only the folder index, and "/d" matches nothing and gets
// the home page.
TEST(AppScheme, FallbacksGoInOrder) {
    MapAssets assets;
    assets.files = {{"/a", "plain"}, {"/a.html", "<p>dot html</p>"}, {"/a/index.html", "<p>folder</p>"},
                    {"/b.html", "<p>b</p>"}, {"/b/index.html", "<p>b folder</p>"},
                    {"/c/index.html", "<p>c folder</p>"}, {"/index.html", "<p>home</p>"}};
    const std::pair<const char*, const char*> cases[] = {
        {"kivo://localhost/a", "plain"}, {"kivo://localhost/b", "<p>b</p>"},
        {"kivo://localhost/c/", "<p>c folder</p>"}, {"kivo://localhost/d", "<p>home</p>"}};
    for (const auto& [url, body] : cases) {
        const SchemeAnswer answer = answer_app_request(assets, url, kOrigin);
        EXPECT_EQ(std::string(answer.body.begin(), answer.body.end()), body) << url;
    }
}

// With no home page to fall back on, the answer is 500 text/plain naming the request path.
// "tools/merge%2Dpdf/?x" loses its query and trailing slash and decodes to "tools/merge-pdf". The
// headers keep the same two-entry shape, and a key that exists still answers 200.
TEST(AppScheme, WithoutAHomePageTheAnswerIs500) {
    MapAssets assets;
    assets.files = {{"/hub/index.html", "<p>hub</p>"}};
    const SchemeAnswer answer = answer_app_request(assets, "kivo://localhost/tools/merge%2Dpdf/?x", kOrigin);
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.content_type, "text/plain");
    EXPECT_EQ(std::string(answer.body.begin(), answer.body.end()), "asset not found: tools/merge-pdf");
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Access-Control-Allow-Origin", "kivo://localhost"}, {"Content-Type", "text/plain"}};
    EXPECT_EQ(answer.headers, headers);
    EXPECT_EQ(answer_app_request(assets, "kivo://localhost/hub/index.html", kOrigin).status, 200);
}

}  // namespace
}  // namespace kivo::framework
