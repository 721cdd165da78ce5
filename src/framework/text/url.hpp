/*
 * Holds an absolute URL split into its parts. parse fills them from text and to_string joins them
 * back; the path defaults to "/".
 */
#pragma once
// A small absolute-URL parser (scheme://host[:port]/path?query#fragment).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/runtime/error.hpp"

namespace kivo::framework {

struct Url {
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path = "/";
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    static Result<Url> parse(std::string_view text);
    std::string to_string() const;
};

}  // namespace kivo::framework
