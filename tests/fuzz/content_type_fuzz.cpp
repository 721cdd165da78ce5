// The content-type sniffer and the served type for any bytes and path. A type is always one of
// the known ones, and a text file (a page, script or style) is never typed as a binary format
// unless it begins with a signature that is itself text ("GIF89a", "%PDF-", "wOF2", "RIFF").
#include <set>
#include <span>
#include <string>

#include "framework/answers/content_type.hpp"
#include "fuzz_support.hpp"
#include "framework/text/utf8_text.hpp"

namespace {

using kivo::fuzz::require;

const std::set<std::string_view>& sniffed_types() {
    static const std::set<std::string_view> types = {
        "image/webp", "image/png", "image/jpeg", "image/gif", "image/vnd.microsoft.icon", "application/font-woff",
        "application/wasm", "video/mp4", "application/pdf", "application/zip", "application/gzip", "text/xml",
        "text/html", "text/plain"};
    return types;
}

const std::set<std::string_view>& extension_types() {
    static const std::set<std::string_view> types = {
        "text/javascript", "text/css", "text/csv", "text/html", "image/vnd.microsoft.icon", "application/json",
        "application/ld+json", "video/mp4", "application/octet-stream", "application/rtf", "image/svg+xml",
        "text/plain"};
    return types;
}

// Text as a front-end file holds it: UTF-8 with no control characters but blanks.
bool is_plain_text(std::string_view bytes) {
    if (!kivo::framework::is_valid_utf8(bytes)) return false;
    for (unsigned char c : bytes)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kivo::fuzz::Fields in(data, size);
    const std::string path(in.until('\0'));
    const std::string_view rest = in.rest();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());

    const auto sniffed = kivo::framework::sniff_content_type(bytes);
    if (sniffed) require(sniffed_types().contains(*sniffed), "a sniffed type is a known one", *sniffed);

    std::string_view text = rest;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const bool text_signature = text.starts_with("GIF8") || text.starts_with("%PDF-") || text.starts_with("wOF") ||
                                text.starts_with("RIFF");
    if (sniffed && is_plain_text(rest) && !text_signature)
        require(*sniffed == "text/html" || *sniffed == "text/xml" || *sniffed == "text/plain",
                "a text file is typed as text", std::string(*sniffed) + " for " + std::string(rest.substr(0, 64)));

    const std::string served = kivo::framework::content_type_for(path, bytes);
    require(sniffed_types().contains(served) || extension_types().contains(served), "the served type is a known one", served);
    if (path.ends_with(".svg")) require(served == "image/svg+xml", "an .svg path is typed by its name", served);
    else if (sniffed && *sniffed != "text/plain") require(served == *sniffed, "a sniffed type wins over the name", served);
    else require(served == kivo::framework::content_type_for_extension(path), "without a sniffed type the name decides", served);
    return 0;
}
