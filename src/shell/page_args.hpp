#pragma once
// The arguments of one page command, decoded key by key with the channel's texts. Each failure
// arrives already wrapped for the page: "invalid args `<key>` for command `<name>`: <reason>".
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/runtime/error.hpp"
#include "framework/commands/invoke.hpp"
#include "framework/text/argument_scanner.hpp"

namespace kivo::shell {

class PageArgs {
public:
    // Scans the body once. `byte_array_key` names the argument that holds a file's bytes, which
    // is decoded during that scan (see framework/text/argument_scanner.hpp).
    PageArgs(std::string_view command, const framework::InvokeBody& body, std::string_view byte_array_key = {});
    // The decoded members are views into the body's text, so the body must outlive the
    // arguments: a temporary one would leave them pointing at freed memory.
    PageArgs(std::string_view command, framework::InvokeBody&& body, std::string_view byte_array_key = {}) = delete;

    // A JSON string ("a string").
    framework::Result<std::string> string(std::string_view key) const;
    // Any JSON value, null included.
    framework::Result<nlohmann::json> value(std::string_view key) const;
    // A JSON array of integers 0 to 255 ("a sequence" of "u8"); only for the byte-array key.
    // Moves the bytes out.
    framework::Result<std::string> take_bytes(std::string_view key);
    // The member's JSON text, for decoders of their own; fails only as a missing key does.
    framework::Result<std::string_view> member_text(std::string_view key) const;

    // The page's failure text for `key`.
    std::string invalid(std::string_view key, std::string_view reason) const;
    std::string invalid_type(std::string_view key, std::string_view found, std::string_view expected) const;

private:
    std::string command_;
    bool bytes_payload_ = false;
    std::optional<std::string> syntax_error_;
    framework::ScannedArguments scanned_;
};

}  // namespace kivo::shell
