/*
 * Splits an absolute URL into scheme, host, optional port, path, query and fragment, refusing
 * forms it does not handle, and joins the parts back into text. parse works left to right by
 * narrowing a view. It takes the scheme up to the first colon and the authority after "//" up to
 * the first '/', '?' or '#'. Fragment, query and path then come from what remains.
 */
#include "framework/text/url.hpp"

#include <cctype>

namespace kivo::framework {

Result<Url> Url::parse(std::string_view text) {
    auto bad = [&](const char* why) {
        return fail("url", std::string("invalid URL \"") + std::string(text) + "\": " + why);
    };
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return bad("no scheme");
    Url u;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The scheme must start with a letter; later characters may also be digits, '+', '-' or
        // '.'. It is stored in lower case.
        bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return bad("invalid scheme");
        u.scheme.push_back(static_cast<char>(std::tolower(c)));
    }
    std::string_view rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return bad("no authority");
    rest.remove_prefix(2);
    size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    if (authority.find('@') != std::string_view::npos) return bad("credentials are not supported");
    std::string_view host = authority;
    std::string_view port;
    bool has_port = false;
    if (!authority.empty() && authority.front() == '[') {
        // An IPv6 literal: its colons are not the port's; a port may follow the bracket.
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return bad("invalid host");
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return bad("invalid host");
            port = after.substr(1);
            has_port = true;
        }
    } else if (size_t pc = authority.rfind(':'); pc != std::string_view::npos) {
        port = authority.substr(pc + 1);
        host = authority.substr(0, pc);
        has_port = true;
    }
    if (has_port) {
        // An empty port, as in "host:", leaves port unset. Each digit is checked as it
        // accumulates, so "65536" fails on its last digit.
        if (!port.empty()) {
            unsigned long v = 0;
            for (char c : port) {
                if (!std::isdigit(static_cast<unsigned char>(c))) return bad("invalid port");
                v = v * 10 + static_cast<unsigned long>(c - '0');
                if (v > 65535) return bad("invalid port");
            }
            u.port = static_cast<std::uint16_t>(v);
        }
    }
    if (host.empty()) return bad("empty host");
    const bool bracketed = host.front() == '[';
    for (size_t i = 0; i < host.size(); ++i) {
        unsigned char uc = static_cast<unsigned char>(host[i]);
        // Host characters are stored in lower case; brackets are allowed only as the first and
        // last character of a bracketed host.
        if (std::isspace(uc) || uc < 0x20) return bad("invalid host");
        bool bracket_in_place = bracketed && ((i == 0 && uc == '[') || (i + 1 == host.size() && uc == ']'));
        if ((uc == '[' || uc == ']') && !bracket_in_place) return bad("invalid host");
        u.host.push_back(static_cast<char>(std::tolower(uc)));
    }
    // The fragment is split off before the query, so a '?' after '#' belongs to the fragment.
    size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        u.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    size_t q = rest.find('?');
    if (q != std::string_view::npos) {
        u.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    u.path = rest.empty() ? "/" : std::string(rest);
    return u;
}

std::string Url::to_string() const {
    std::string s = scheme + "://" + host;
    if (port) s += ":" + std::to_string(*port);
    s += path;
    if (query) s += "?" + *query;
    if (fragment) s += "#" + *fragment;
    return s;
}

}  // namespace kivo::framework
