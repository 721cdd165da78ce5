#include "framework/answers/content_type.hpp"

#include <array>
#include <cstring>

namespace kivo::framework {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

struct Magic {
    std::string_view bytes;
    std::size_t at;
    std::string_view type;
};

using namespace std::string_view_literals;

// Binary formats only: each signature is one that no text file (page, script, style) can
// begin with, so a text file is never typed as something else.
constexpr std::array magic_numbers{
    Magic{"\x89PNG\r\n\x1a\n"sv, 0, "image/png"sv},
    Magic{"\xFF\xD8\xFF"sv, 0, "image/jpeg"sv},
    Magic{"GIF87a"sv, 0, "image/gif"sv},
    Magic{"GIF89a"sv, 0, "image/gif"sv},
    Magic{"\x00\x00\x01\x00"sv, 0, "image/vnd.microsoft.icon"sv},
    Magic{"wOF2"sv, 0, "application/font-woff"sv},
    Magic{"wOFF"sv, 0, "application/font-woff"sv},
    Magic{"\x00"
          "asm"sv,
          0, "application/wasm"sv},
    Magic{"%PDF-"sv, 0, "application/pdf"sv},
    Magic{"PK\x03\x04"sv, 0, "application/zip"sv},
    Magic{"\x1F\x8B\x08"sv, 0, "application/gzip"sv},
};

// A page: one of these tags first (letter case aside), after white space, then a space or
// ">". An HTML-like comment "<!--" is left out on purpose: scripts and style sheets may begin
// with one.
constexpr std::string_view html_openings[] = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD",  "<SCRIPT", "<IFRAME", "<H1",   "<DIV", "<FONT",
    "<TABLE",         "<A",    "<STYLE", "<TITLE",  "<B",      "<BODY", "<BR",  "<P",
};

bool is_html(std::span<const std::uint8_t> text) {
    std::size_t i = 0;
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\f'))
        ++i;
    for (const std::string_view tag : html_openings) {
        if (text.size() < i + tag.size() + 1) continue;
        bool same = true;
        for (std::size_t k = 0; k < tag.size() && same; ++k) {
            const unsigned char c = text[i + k];
            const unsigned char upper = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
            same = upper == static_cast<unsigned char>(tag[k]);
        }
        const unsigned char after = text[i + tag.size()];
        if (same && (after == ' ' || after == '>')) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes) {
    if (starts_with(bytes, "RIFF") && starts_with(bytes, "WEBP", 8)) return "image/webp";
    // An MP4 file opens with its "ftyp" box: a big-endian size, then the box type. Real boxes
    // are tens of bytes long, so the size's high bytes are zero; a text that merely has "ftyp"
    // at its fifth byte ("let ftyp = ...") has no NUL there and stays text.
    if (bytes.size() >= 8 && bytes[0] == 0 && bytes[1] == 0 && starts_with(bytes, "ftyp", 4)) return "video/mp4";
    for (const Magic& m : magic_numbers) {
        if (starts_with(bytes, m.bytes, m.at)) return m.type;
    }
    std::span<const std::uint8_t> text = bytes;
    if (starts_with(text, "\xEF\xBB\xBF")) text = text.subspan(3);
    if (starts_with(text, "<?xml")) return "text/xml";
    if (is_html(text)) return "text/html";
    return std::nullopt;
}

std::string_view content_type_for_extension(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
    struct Entry {
        std::string_view ext;
        std::string_view type;
    };
    static constexpr Entry kTable[] = {
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"bin", "application/octet-stream"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
    };
    for (const Entry& e : kTable) {
        if (e.ext == ext) return e.type;
    }
    return "text/html";
}

std::string content_type_for(std::string_view path, std::span<const std::uint8_t> bytes) {
    if (path.ends_with(".svg")) return std::string(content_type_for_extension(path));
    const auto sniffed = sniff_content_type(bytes);
    if (!sniffed || *sniffed == "text/plain") return std::string(content_type_for_extension(path));
    return std::string(*sniffed);
}

}  // namespace kivo::framework
