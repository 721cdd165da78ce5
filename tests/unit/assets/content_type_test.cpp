/*
 * Tests asset typing. sniff_content_type reads a type from leading bytes,
 * content_type_for_extension maps a file name, and content_type_for combines a name with its
 * bytes. Each kKinds sample is also served through answer_app_request, which must carry that same
 * type and the unchanged bytes.
 */
#include "framework/answers/content_type.hpp"

#include <gtest/gtest.h>

#include "context/embedded_assets.hpp"
#include "fixture.hpp"
#include "framework/answers/app_scheme.hpp"

namespace kivo::framework {
namespace {

using test::fixture_bytes;

struct KindCase {
    const char* key;
    const char* type;
};

// One real sample of each kind the shipped front end holds.
constexpr KindCase kKinds[] = {
    {"/index.html", "text/html"},
    {"/hub/index.html", "text/html"},
    {"/hub/bridge.js", "text/javascript"},
    {"/assets/pdf.worker.mjs", "text/javascript"},
    {"/assets/tool.css", "text/css"},
    {"/pictures/hero.webp", "image/webp"},
    {"/favicon-32x32.png", "image/png"},
    {"/og-image.jpg", "image/jpeg"},
    {"/favicon.ico", "image/vnd.microsoft.icon"},
    {"/favicon.svg", "image/svg+xml"},
    {"/fonts/space-mono-v17-latin-regular.woff2", "application/font-woff"},
    {"/assets/engine.wasm", "application/wasm"},
    {"/models/u2netp.onnx", "text/html"},
    {"/media/how-it-works.mp4", "video/mp4"},
    {"/robots.txt", "text/plain"},
    {"/empty.txt", "text/plain"},
    {"/sitemap-index.xml", "text/xml"},
    {"/manifest.json", "application/json"},
    {"/_headers", "text/html"},
    {"/_redirects", "text/html"},
    // The bytes outrank the name.
    {"/pictures/really-a-png.txt", "image/png"},
};

// content_type_for gives application/wasm for the .wasm sample, though the extension table alone
// says text/html, and image/png for the renamed PNG. Bytes that show a type therefore win. Where
// they show none, as for robots.txt, the name decides, and unknown names such as _headers fall to
// text/html.
TEST(ContentType, EveryKindIsServedWithItsType) {
    const context::EmbeddedAssets assets = context::embedded_assets();
    for (const KindCase& c : kKinds) {
        EXPECT_EQ(content_type_for(c.key, fixture_bytes(c.key)), c.type) << c.key;
        const SchemeAnswer answer = answer_app_request(assets, std::string("kivo://localhost") + c.key, "kivo://localhost");
        EXPECT_EQ(answer.status, 200) << c.key;
        EXPECT_EQ(answer.content_type, c.type) << c.key;
        EXPECT_EQ(answer.body, fixture_bytes(c.key)) << c.key;
    }
}

// SVG is the exception to the bytes winning. Its bytes sniff as text/xml, but the .svg name keeps
// image/svg+xml.
TEST(ContentType, SvgGoesByItsNameThoughItsBytesSayXml) {
    const auto svg = fixture_bytes("/favicon.svg");
    EXPECT_EQ(sniff_content_type(svg), "text/xml");
    EXPECT_EQ(content_type_for("/favicon.svg", svg), "image/svg+xml");
    // The same bytes under another name are typed by the sniffer.
    EXPECT_EQ(content_type_for("/favicon.txt", svg), "text/xml");
}

// The sniffer answers only for markup. A byte-order mark, leading whitespace and letter case are
// skipped, and "<p>" counts as HTML while "<htmlx>" does not. A leading "<!--" comment, script,
// CSS, JSON, plain text and empty input get no type.
TEST(ContentType, SnifferNamesOnlyWhatTheBytesShow) {
    auto bytes = [](std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    struct Case {
        const char* text;
        std::optional<std::string_view> type;
    };
    const Case cases[] = {
        {"<!DOCTYPE html><html></html>", "text/html"},
        {"\xEF\xBB\xBF\r\n  <!doctype HTML>\n", "text/html"},
        {"<html lang=\"en\">", "text/html"},
        {"<p>text</p>", "text/html"},
        {"<?xml version=\"1.0\"?><a/>", "text/xml"},
        {"<!-- a script may open with an HTML-like comment -->\nlet x = 1;", std::nullopt},
        {"// <html>\nexport const x = 1;", std::nullopt},
        {"import { a } from './a.js';", std::nullopt},
        {"body { color: red }", std::nullopt},
        {"{\"name\": \"kivo\"}", std::nullopt},
        {"<htmlx>", std::nullopt},
        {"hello", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(sniff_content_type(bytes(c.text)), c.type) << c.text;
}

// Four stylesheet extensions all map to text/css. Unknown extensions such as .wasm, .onnx and
// .tar.gz, extensionless paths, a bare trailing dot and the empty string all fall to text/html.
TEST(ContentType, ExtensionTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.js", "text/javascript"},      {"a.mjs", "text/javascript"},
        {"a.css", "text/css"},            {"a.less", "text/css"},
        {"a.sass", "text/css"},           {"a.styl", "text/css"},
        {"a.csv", "text/csv"},            {"a.html", "text/html"},
        {"a.ico", "image/vnd.microsoft.icon"},
        {"a.json", "application/json"},   {"a.jsonld", "application/ld+json"},
        {"a.mp4", "video/mp4"},           {"a.bin", "application/octet-stream"},
        {"a.rtf", "application/rtf"},     {"a.svg", "image/svg+xml"},
        {"a.txt", "text/plain"},          {"a.wasm", "text/html"},
        {"a.onnx", "text/html"},          {"a.tar.gz", "text/html"},
        {"tools/merge-pdf", "text/html"}, {"v1.2/readme", "text/html"},
        {"a.", "text/html"},              {"", "text/html"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for_extension(path), type) << path;
}

}  // namespace
}  // namespace kivo::framework
