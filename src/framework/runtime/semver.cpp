/*
 * Parses and prints semantic versions of the form major.minor.patch with optional -pre and +build
 * parts. parse splits off the build metadata at the first '+', then the pre-release at the first
 * '-' of what remains, and checks each with valid_identifiers. It reads the three numbers with
 * parse_number, which refuses leading zeros and values past uint64. to_string rebuilds the text,
 * so a version that parses prints back exactly as its input.
 */
#include "framework/runtime/semver.hpp"

#include <cctype>
#include <limits>

namespace kivo::framework {
namespace {

bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }

// Dot-separated identifiers, none empty; numeric pre-release identifiers have no leading zero.
bool valid_identifiers(std::string_view s, bool numeric_no_leading_zero) {
    if (s.empty()) return false;
    size_t start = 0;
    while (true) {
        size_t dot = s.find('.', start);
        std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (id.empty()) return false;
        bool all_digits = true;
        for (char c : id) {
            if (!ident_char(c)) return false;
            all_digits = all_digits && std::isdigit(static_cast<unsigned char>(c));
        }
        // "01" as a pre-release identifier fails, but "0a" and "0" pass; build identifiers skip
        // this check.
        if (numeric_no_leading_zero && all_digits && id.size() > 1 && id[0] == '0') return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

bool parse_number(std::string_view s, std::uint64_t& out) {
    if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
    std::uint64_t v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Checks before multiplying, since v*10+d fits only if v <= (max-d)/10. For
        // 18446744073709551616 the last digit 6 fails because 1844674407370955161 >
        // 1844674407370955160, while ...615 passes.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
    auto bad = [&] { return fail("semver", "invalid semantic version \"" + std::string(text) + "\""); };
    SemVer v;
    std::string_view core = text;
    // '+' is searched first because build metadata may contain '-', as in "1.0.0+a-b", and that
    // must not be read as a pre-release.
    if (size_t plus = core.find('+'); plus != std::string_view::npos) {
        v.build = std::string(core.substr(plus + 1));
        if (!valid_identifiers(v.build, false)) return bad();
        core = core.substr(0, plus);
    }
    if (size_t dash = core.find('-'); dash != std::string_view::npos) {
        v.pre = std::string(core.substr(dash + 1));
        if (!valid_identifiers(v.pre, true)) return bad();
        core = core.substr(0, dash);
    }
    size_t d1 = core.find('.');
    if (d1 == std::string_view::npos) return bad();
    size_t d2 = core.find('.', d1 + 1);
    if (d2 == std::string_view::npos) return bad();
    if (!parse_number(core.substr(0, d1), v.major) || !parse_number(core.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
        !parse_number(core.substr(d2 + 1), v.patch))
        return bad();
    return v;
}

std::string SemVer::to_string() const {
    std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre.empty()) s += "-" + pre;
    if (!build.empty()) s += "+" + build;
    return s;
}

}  // namespace kivo::framework
