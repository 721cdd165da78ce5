#pragma once
// Glob patterns for window labels and asset-scope paths: "*" (no "/" when separators are
// literal), "**" (anything, "/" included), "?", "[abc]", "[!a-z]" and "\" escapes.
#include <string>
#include <string_view>

#include "framework/runtime/error.hpp"

namespace kivo::framework {

class GlobPattern {
public:
    // Fails on an unterminated class or a trailing escape.
    static Result<GlobPattern> compile(std::string_view pattern, bool literal_separator = false);
    bool matches(std::string_view text) const;
    const std::string& text() const { return pattern_; }

private:
    GlobPattern(std::string pattern, bool literal_separator);
    std::string pattern_;
    bool literal_separator_;
    // The text every match starts with (the pattern up to its first wildcard, unescaped) and
    // where the rest of the pattern begins: most paths are refused by the prefix alone, and the
    // matcher's work grows with the product of the lengths it still has to compare.
    std::string literal_prefix_;
    size_t rest_ = 0;
};

}  // namespace kivo::framework
