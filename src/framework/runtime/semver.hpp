#pragma once
// Semantic versions (major.minor.patch[-pre][+build]), as the package information carries them.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/runtime/error.hpp"

namespace kivo::framework {

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre;    // empty: no pre-release
    std::string build;  // empty: no build metadata

    static Result<SemVer> parse(std::string_view text);
    std::string to_string() const;
    friend bool operator==(const SemVer&, const SemVer&) = default;
};

}  // namespace kivo::framework
