/*
 * Validates glob patterns, splits off their literal prefix, and matches text with a memoised
 * recursive matcher. compile only checks escapes and classes and keeps the text. The constructor
 * records the unescaped prefix up to the first wildcard. matches compares that prefix directly and
 * hands only the remainder to match. Under literal separators, "*", "?" and classes never match
 * "/", while "**" always crosses it.
 */
#include "framework/access/glob.hpp"

#include <vector>

namespace kivo::framework {
namespace {

// Length of the class starting at p[i] == '[', or npos when it never closes.
size_t class_end(std::string_view p, size_t i) {
    size_t j = i + 1;
    if (j < p.size() && (p[j] == '!' || p[j] == '^')) ++j;
    // A "]" right after the opening bracket, or after its negation, is a member and does not end
    // the class, so "[]a]" is one class.
    if (j < p.size() && p[j] == ']') ++j;
    while (j < p.size() && p[j] != ']') ++j;
    // Callers take the returned value as the position of the closing "]".
    return j < p.size() ? j : std::string_view::npos;
}

bool class_matches(std::string_view cls, char c) {  // cls without the brackets
    bool negate = false;
    size_t i = 0;
    if (i < cls.size() && (cls[i] == '!' || cls[i] == '^')) {
        negate = true;
        ++i;
    }
    bool hit = false;
    for (; i < cls.size(); ++i) {
        // A "-" between two characters makes a range, while a leading or trailing "-" is a plain
        // character. Example: "a-c" hits 'b'.
        if (i + 2 < cls.size() && cls[i + 1] == '-') {
            if (cls[i] <= c && c <= cls[i + 2]) hit = true;
            i += 2;
        } else if (cls[i] == c) {
            hit = true;
        }
    }
    // Negation flips the hit: "!a-z" matches '5' but not 'q'.
    return hit != negate;
}

// Iterative matcher with memo over (pattern index, text index): linear in practice and never
// exponential on hostile input.
bool match(std::string_view p, std::string_view t, bool lit_sep) {
    // There is one cell per pair of pattern and text positions, and -1 marks a cell not yet
    // computed. Memory therefore grows with the product of both lengths.
    std::vector<signed char> memo((p.size() + 1) * (t.size() + 1), -1);
    auto rec = [&](auto&& self, size_t pi, size_t ti) -> bool {
        signed char& m = memo[pi * (t.size() + 1) + ti];
        if (m >= 0) return m;
        bool r;
        if (pi == p.size()) {
            r = ti == t.size();
        } else if (p[pi] == '*') {
            bool dbl = pi + 1 < p.size() && p[pi + 1] == '*';
            size_t next = pi + (dbl ? 2 : 1);
            bool cross = dbl || !lit_sep;
            // "**/" also matches nothing at all, so "a/**/b" matches "a/b".
            if (dbl && next < p.size() && p[next] == '/' && self(self, next + 1, ti)) {
                r = true;
            } else {
                // First the star matches nothing, then it extends one character at a time. A
                // single star under literal separators stops at the first "/". Example: "a*"
                // against "ab/c" takes "b", stops at "/", and fails.
                r = self(self, next, ti);
                for (size_t k = ti; !r && k < t.size(); ++k) {
                    if (!cross && t[k] == '/') break;
                    r = self(self, next, k + 1);
                }
            }
        } else if (ti == t.size()) {
            r = false;
        } else if (p[pi] == '?') {
            r = !(lit_sep && t[ti] == '/') && self(self, pi + 1, ti + 1);
        } else if (p[pi] == '[') {
            size_t end = class_end(p, pi);
            // Under literal separators a class never matches "/", even "[/]".
            r = class_matches(p.substr(pi + 1, end - pi - 1), t[ti]) && !(lit_sep && t[ti] == '/') &&
                self(self, end + 1, ti + 1);
        } else if (p[pi] == '\\') {
            // compile guarantees that a character follows every backslash, so pi + 1 is in range.
            r = p[pi + 1] == t[ti] && self(self, pi + 2, ti + 1);
        } else {
            r = p[pi] == t[ti] && self(self, pi + 1, ti + 1);
        }
        m = r;
        return r;
    };
    return rec(rec, 0, 0);
}

}  // namespace

// Walks the pattern once, stepping over escaped characters and whole classes, so a "[" inside a
// class or after "\" is not checked again. The pattern text is kept unchanged.
Result<GlobPattern> GlobPattern::compile(std::string_view pattern, bool literal_separator) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            if (i + 1 == pattern.size()) return fail("glob", "pattern ends in an escape: " + std::string(pattern));
            ++i;
        } else if (pattern[i] == '[') {
            size_t end = class_end(pattern, i);
            if (end == std::string_view::npos) return fail("glob", "unclosed character class: " + std::string(pattern));
            i = end;
        }
    }
    return GlobPattern(std::string(pattern), literal_separator);
}

GlobPattern::GlobPattern(std::string pattern, bool literal_separator)
    : pattern_(std::move(pattern)), literal_separator_(literal_separator) {
    size_t i = 0;
    while (i < pattern_.size()) {
        char c = pattern_[i];
        if (c == '*' || c == '?' || c == '[') break;
        if (c == '\\') ++i;  // compile() guarantees a character follows
        literal_prefix_ += pattern_[i];
        ++i;
    }
    rest_ = i;
}

bool GlobPattern::matches(std::string_view text) const {
    // A bare "**" matches any text, even the empty one, without the matcher.
    if (pattern_ == "**") return true;
    if (!text.starts_with(literal_prefix_)) return false;
    std::string_view rest = std::string_view(pattern_).substr(rest_);
    text.remove_prefix(literal_prefix_.size());
    // A pattern without wildcards is decided by its prefix alone, so the text must end exactly
    // there.
    if (rest.empty()) return text.empty();
    return match(rest, text, literal_separator_);
}

}  // namespace kivo::framework
