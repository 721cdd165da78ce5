#pragma once
// Glob patterns for window labels and asset-scope paths: "*" (no "/" when separators are
// literal), "**" (anything, "/" included), "?", "[abc]", "[!a-z]" and "\" escapes.
#include <string>
#include <string_view>

#include "framework/error.hpp"

namespace kivo::framework {

class GlobPattern {
public:
    // Fails on an unterminated class or a trailing escape.
    static Result<GlobPattern> compile(std::string_view pattern, bool literal_separator = false);
    bool matches(std::string_view text) const;
    const std::string& text() const { return pattern_; }

private:
    GlobPattern(std::string pattern, bool literal_separator)
        : pattern_(std::move(pattern)), literal_separator_(literal_separator) {}
    std::string pattern_;
    bool literal_separator_;
};

}  // namespace kivo::framework
