/*
 * Measures an answer's body, filters its headers for a page on another origin, and builds short
 * plain-text answers. headers_seen_by_page looks headers up by name regardless of case. It
 * requires Access-Control-Allow-Origin to be the page origin or "*". It then keeps the safelisted
 * names plus those named in Access-Control-Expose-Headers. text_answer sets the content_type field
 * and a Content-Type header to the same value.
 */
#include "framework/answers/get_answer.hpp"

#include <algorithm>
#include <cctype>

namespace kivo::framework {

std::uint64_t GetAnswer::body_length() const {
    // There is one call operator per variant alternative, so std::visit yields a length for any
    // body form. DecodedBody and FileSlice report their recorded length, not a size of held bytes.
    struct {
        std::uint64_t operator()(const std::vector<std::uint8_t>& bytes) const { return bytes.size(); }
        std::uint64_t operator()(const DecodedBody& decoded) const { return decoded.length; }
        std::uint64_t operator()(const FileSlice& slice) const { return slice.length; }
    } length;
    return std::visit(length, body);
}

namespace {

bool same_name(std::string_view a, std::string_view b) {
    // Names of different lengths never match; otherwise "content-type" equals "Content-Type".
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<HeaderList> headers_seen_by_page(const HeaderList& headers, std::string_view answer_origin,
                                               std::string_view page_origin) {
    if (answer_origin == page_origin) return headers;
    // Only the first header with a given name is consulted.
    auto value_of = [&](std::string_view name) -> std::optional<std::string_view> {
        for (const auto& [n, v] : headers) {
            if (same_name(n, name)) return std::string_view(v);
        }
        return std::nullopt;
    };
    const auto allowed = value_of("Access-Control-Allow-Origin");
    // If the header is missing, or its value trimmed of spaces and tabs is neither the page origin
    // nor "*", the result is nothing, meaning the page's request fails.
    if (!allowed || (trimmed(*allowed) != page_origin && trimmed(*allowed) != "*")) return std::nullopt;
    std::vector<std::string_view> exposed = {"Cache-Control", "Content-Language", "Content-Length", "Content-Type",
                                             "Expires",       "Last-Modified",    "Pragma"};
    bool all = false;
    if (const auto list = value_of("Access-Control-Expose-Headers")) {
        std::string_view rest = *list;
        while (!rest.empty()) {
            // The list is split at commas: "X-A, , X-B" adds X-A and X-B and skips the empty
            // entry. A "*" entry sets all, exposing every header.
            const std::size_t comma = rest.find(',');
            const std::string_view name = trimmed(rest.substr(0, comma));
            all = all || name == "*";
            if (!name.empty()) exposed.push_back(name);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
    HeaderList seen;
    for (const auto& header : headers) {
        const bool shown = all || std::any_of(exposed.begin(), exposed.end(),
                                              [&](std::string_view e) { return same_name(e, header.first); });
        // Kept headers retain their original order, letter case and values.
        if (shown) seen.push_back(header);
    }
    return seen;
}

GetAnswer text_answer(int status, std::string_view text, bool allow_app_origin, std::string_view app_origin) {
    GetAnswer answer;
    answer.status = status;
    answer.content_type = "text/plain";
    // When present, the allow-origin header precedes Content-Type.
    if (allow_app_origin) answer.headers.emplace_back("Access-Control-Allow-Origin", std::string(app_origin));
    answer.headers.emplace_back("Content-Type", answer.content_type);
    answer.body = std::vector<std::uint8_t>(text.begin(), text.end());
    return answer;
}

}  // namespace kivo::framework
