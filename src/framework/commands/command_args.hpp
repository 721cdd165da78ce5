#pragma once
// Arguments of the framework's own and the extensions' commands: small JSON objects, read
// into a tree once per call.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/runtime/error.hpp"
#include "framework/commands/invoke.hpp"

namespace kivo::framework {

class CommandArgs {
public:
    // Arrays and objects nest at most this deep, the argument object itself counting as one.
    static constexpr int max_depth = 128;

    // Fails, naming the command, on a raw byte body, text that is not JSON, a value nested
    // deeper than max_depth, or a value that is not an object. No body (JSON null) reads as {}.
    static Result<CommandArgs> parse(const Invocation& inv);

    const nlohmann::json& json() const { return value_; }
    bool has(std::string_view key) const;
    Result<std::string> string(std::string_view key) const;
    std::optional<std::string> optional_string(std::string_view key) const;
    Result<bool> boolean(std::string_view key, std::optional<bool> fallback = std::nullopt) const;
    Result<std::uint64_t> unsigned_integer(std::string_view key) const;
    const nlohmann::json* member(std::string_view key) const;

private:
    std::string command_;
    nlohmann::json value_;
};

}  // namespace kivo::framework
