#pragma once
// Strict reading of JSON text, and the reader's words for what it found when a value has the
// wrong type ("integer `5`", "string \"abc\"", "map", ...).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/commands/command_args.hpp"
#include "framework/runtime/error.hpp"

namespace kivo::framework {

// Arrays and objects nest at most this deep: the channel's one limit, whichever way a command
// reads its arguments, and the limit of the files the stores keep.
inline constexpr std::size_t max_json_depth = CommandArgs::max_depth;

// A JSON number token as the reader takes it: an integer when it has neither fraction nor
// exponent and fits 64 bits, a floating-point value otherwise. "-0" is floating point, since no
// integer type holds a negative zero.
struct JsonNumber {
    enum class Kind { Unsigned, Signed, Float };
    Kind kind = Kind::Unsigned;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
};
JsonNumber classify_number(std::string_view token);

// "integer `5`", "integer `-1`", "floating point `1.5`" (an integral value keeps a ".0").
std::string number_found_text(const JsonNumber& number);
std::string float_text(double value);

// A string in double quotes with JSON escaping, as the reader quotes found strings and as the
// page receives a string answer.
std::string json_quoted(std::string_view text);

// What was found, for a value in a tree and for the text of one valid JSON value (the latter
// looks only at what it needs, so a huge object is never built just to be called "map").
std::string found_text(const nlohmann::json& value);
std::string found_text_of(std::string_view value_text);

struct DocumentRules {
    std::size_t max_depth = max_json_depth;
    // Called when an object repeats a key; `depth` counts the object itself (the document's
    // top-level value has depth 1). An answer fails the read with that text; no answer lets the
    // last value win.
    std::function<std::optional<std::string>(std::size_t depth, const std::string& key)> on_repeated_key;
};

// One JSON value from a file's text: valid UTF-8 with no byte-order mark, nested at most
// `max_depth` levels, and followed by nothing but blanks (space, tab, line feed, carriage return).
Result<nlohmann::json> read_json_document(std::string_view text, const DocumentRules& rules = {});

}  // namespace kivo::framework
