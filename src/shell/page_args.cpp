/*
 * Wraps one command's invoke body for key-by-key reading. The constructor scans the text once and
 * keeps either the scanned members or the scan's error, since a constructor cannot fail. Each
 * accessor goes through member_text, which checks, in order, for a bytes payload, a syntax error
 * and a missing key. string and value then check or parse that member's raw text, and take_bytes
 * hands over the byte array the scan already decoded. Every failure carries the "args" kind and
 * the page's text built by invalid.
 */
#include "shell/page_args.hpp"

#include "framework/text/json_reader.hpp"

namespace kivo::shell {

using framework::decode_string_token;
using framework::fail;
using framework::found_text_of;
using framework::scan_arguments;
using framework::ScannedMember;

PageArgs::PageArgs(std::string_view command, const framework::InvokeBody& body, std::string_view byte_array_key)
    : command_(command), bytes_payload_(body.is_bytes()) {
    // A bytes body is never scanned, so scanned_ stays empty and member_text refuses every key
    // with the bytes-payload reason.
    if (bytes_payload_) return;
    // Any byte-array key is decoded here and only here; take_bytes just collects that result
    // later.
    auto scanned = scan_arguments(body.data, byte_array_key);
    if (scanned)
        scanned_ = std::move(*scanned);
    else
        syntax_error_ = std::move(scanned.error());
}

std::string PageArgs::invalid(std::string_view key, std::string_view reason) const {
    return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason);
}

std::string PageArgs::invalid_type(std::string_view key, std::string_view found, std::string_view expected) const {
    return invalid(key, "invalid type: " + std::string(found) + ", expected " + std::string(expected));
}

framework::Result<std::string_view> PageArgs::member_text(std::string_view key) const {
    const std::string k(key);
    if (bytes_payload_)
        return fail("args", invalid(key, "command " + command_ + " expected a value for key " + k +
                                             " but the IPC call used a bytes payload"));
    // Text that is not JSON at all never reaches a key; the page still learns why.
    if (syntax_error_) return fail("args", invalid(key, "the arguments are not valid JSON: " + *syntax_error_));
    // Arguments that are valid JSON but not an object, such as [1,2], answer every key as missing.
    const ScannedMember* member = scanned_.is_object ? scanned_.find(key) : nullptr;
    if (!member) return fail("args", invalid(key, "command " + command_ + " missing required key " + k));
    return member->value;
}

framework::Result<std::string> PageArgs::string(std::string_view key) const {
    auto text = member_text(key);
    if (!text) return std::unexpected(text.error());
    // Only a JSON string's text starts with a quote; for `42` the page is told what was found and
    // that "a string" was expected. The empty test keeps front() from reading past an empty view.
    if (text->empty() || text->front() != '"') return fail("args", invalid_type(key, found_text_of(*text), "a string"));
    return decode_string_token(*text);
}

framework::Result<nlohmann::json> PageArgs::value(std::string_view key) const {
    auto text = member_text(key);
    if (!text) return std::unexpected(text.error());
    // The third argument turns exceptions off, so bad text comes back as a discarded value rather
    // than a throw.
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded()) return fail("args", invalid(key, "the arguments are not valid JSON"));
    return parsed;
}

framework::Result<std::string> PageArgs::take_bytes(std::string_view key) {
    auto text = member_text(key);
    if (!text) return std::unexpected(text.error());
    const ScannedMember* member = scanned_.find(key);
    // The pointer comparison accepts only the member the scan decoded as bytes; any other key, or
    // this key when no byte-array key was given, fails as the wrong type.
    bool decoded = scanned_.byte_array && member == &scanned_.members[scanned_.byte_array_member];
    if (!decoded) return fail("args", invalid_type(key, found_text_of(*text), "a sequence"));
    auto& result = *scanned_.byte_array;
    // A fault found while decoding the array during the scan is reported now, under this key.
    if (!result) return fail("args", invalid(key, result.error()));
    return std::move(*result);
}

}  // namespace kivo::shell
