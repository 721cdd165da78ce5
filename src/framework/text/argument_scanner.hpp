#pragma once
// One strict pass over the JSON text of a call's arguments. It checks the whole text (JSON
// grammar, UTF-8 strings, nesting at most 128 levels, nothing but blanks after the value) and
// notes where each top-level member's value lies, without building a tree. The value of one
// chosen key, when it is an array, is decoded on the way straight into bytes: a 10 MB file
// arrives as ten million numbers, which as a tree would take gigabytes.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::framework {

struct ScannedMember {
    std::string key;         // unescaped
    std::string_view value;  // the value's JSON text, inside the scanned text
};

// A byte array as decoded: the bytes, or the reader's text for the first bad element
// ("invalid value: integer `256`, expected u8").
using ByteArrayResult = std::expected<std::string, std::string>;

struct ScannedArguments {
    bool is_object = false;
    std::vector<ScannedMember> members;  // in text order, repeats included
    // The decoded array of the byte-array key's last occurrence, when that value is an array.
    std::optional<ByteArrayResult> byte_array;
    std::size_t byte_array_member = 0;  // index into members of the occurrence decoded

    // The last occurrence of `key`, as a reader that keeps the last of repeated keys sees it.
    const ScannedMember* find(std::string_view key) const;
};

// Fails with the reader's description of the first fault and its position.
std::expected<ScannedArguments, std::string> scan_arguments(std::string_view text,
                                                            std::string_view byte_array_key = {});

// The decoded content of one valid JSON string token (quotes included).
std::string decode_string_token(std::string_view token);

}  // namespace kivo::framework
