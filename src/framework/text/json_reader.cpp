/*
 * Reads JSON text strictly into an nlohmann::json tree, and puts into words what a value was found
 * to be. read_json_document refuses a byte-order mark, NUL bytes and invalid UTF-8 before the
 * library sees the text. It then drives the library's SAX parser into DocumentBuilder, which
 * builds the tree while applying the DocumentRules depth limit and repeated-key callback, and
 * stops at the first refusal. classify_number, float_text and number_found_text turn a number
 * token into words; found_text does the same from a parsed value, and found_text_of from raw text,
 * looking only at its first token.
 */
#include "framework/text/json_reader.hpp"

#include <charconv>
#include <cstdlib>
#include <vector>

#include "framework/commands/invoke.hpp"
#include "framework/text/utf8_text.hpp"

namespace kivo::framework {

using nlohmann::json;

// A token with no '.', 'e' or 'E' is tried as a 64-bit integer: signed when it starts with '-',
// unsigned otherwise. Anything with a fraction or exponent, that does not parse to its end, or
// that overflows falls through to strtod. So "18446744073709551615" is Unsigned,
// "18446744073709551616" is out of range and becomes Float, and "1e3" is Float 1000.
JsonNumber classify_number(std::string_view token) {
    JsonNumber n;
    bool integral = token.find_first_of(".eE") == std::string_view::npos;
    if (integral) {
        const char* first = token.data();
        const char* last = token.data() + token.size();
        if (!token.empty() && token.front() == '-') {
            std::int64_t v = 0;
            auto [ptr, ec] = std::from_chars(first, last, v);
            // A parsed zero is refused here, so "-0" becomes the Float negative zero rather than a
            // Signed 0.
            if (ec == std::errc() && ptr == last && v != 0) {
                n.kind = JsonNumber::Kind::Signed;
                n.i = v;
                return n;
            }
        } else {
            std::uint64_t v = 0;
            auto [ptr, ec] = std::from_chars(first, last, v);
            if (ec == std::errc() && ptr == last) {
                n.kind = JsonNumber::Kind::Unsigned;
                n.u = v;
                return n;
            }
        }
    }
    n.kind = JsonNumber::Kind::Float;
    // strtod needs a NUL-terminated string, hence the copy of the view.
    n.f = std::strtod(std::string(token).c_str(), nullptr);
    return n;
}

// Prints in fixed notation so no exponent shows; 400 bytes leave room for the longest finite
// double in that form, and if fixed printing still fails the shortest general form is used.
std::string float_text(double value) {
    char buf[400];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc()) ptr = std::to_chars(buf, buf + sizeof buf, value).ptr;
    std::string text(buf, ptr);
    bool finite = text.find_first_of("ni") == std::string::npos;  // "inf", "nan"
    // An integral value printed as "1" becomes "1.0" so it still reads as floating point; "inf"
    // and "nan", with or without a sign, get no suffix.
    if (finite && text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string number_found_text(const JsonNumber& number) {
    switch (number.kind) {
        case JsonNumber::Kind::Unsigned: return "integer `" + std::to_string(number.u) + "`";
        case JsonNumber::Kind::Signed: return "integer `" + std::to_string(number.i) + "`";
        case JsonNumber::Kind::Float: break;
    }
    return "floating point `" + float_text(number.f) + "`";
}

std::string json_quoted(std::string_view text) { return Responder::json_text(std::string(text)); }

std::string found_text(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        // A non-negative value keeps the default Unsigned kind, so a signed 5 and an unsigned 5
        // both read "integer `5`".
        case json::value_t::number_integer: {
            JsonNumber n;
            auto v = value.get<std::int64_t>();
            if (v >= 0) {
                n.u = static_cast<std::uint64_t>(v);
            } else {
                n.kind = JsonNumber::Kind::Signed;
                n.i = v;
            }
            return number_found_text(n);
        }
        case json::value_t::number_unsigned:
            return number_found_text({JsonNumber::Kind::Unsigned, value.get<std::uint64_t>()});
        case json::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
        case json::value_t::string: return "string " + json_quoted(value.get_ref<const std::string&>());
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        case json::value_t::binary: return "byte array";
        case json::value_t::discarded: break;
    }
    return "value";
}

std::string found_text_of(std::string_view text) {
    // Only the first non-blank character decides the kind, so no value is built for it; empty or
    // all-blank text gets the generic "value".
    auto start = text.find_first_not_of(" \t\n\r");
    if (start == std::string_view::npos) return "value";
    text.remove_prefix(start);
    switch (text.front()) {
        case '{': return "map";
        case '[': return "sequence";
        case 't': return "boolean `true`";
        case 'f': return "boolean `false`";
        case 'n': return "null";
        case '"': {
            // Parsing without exceptions gives a discarded value on bad input, which is not a
            // string, so the plain word "string" is used.
            auto value = json::parse(text, nullptr, false);
            return value.is_string() ? found_text(value) : "string";
        }
        default: break;
    }
    // Cuts the number token at the first character no JSON number can hold: for "-12, 3" the token
    // is "-12", giving "integer `-12`".
    auto end = text.find_first_not_of("0123456789+-.eE");
    return number_found_text(classify_number(text.substr(0, end)));
}

namespace {

// Builds the tree for read_json_document, enforcing the depth and repeated-key rules on the
// way so that a document breaking them is never built whole.
class DocumentBuilder {
public:
    explicit DocumentBuilder(const DocumentRules& rules) : rules_(rules) {}

    bool null() { return put(json(nullptr)); }
    bool boolean(bool v) { return put(json(v)); }
    bool number_integer(json::number_integer_t v) { return put(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
    bool number_float(json::number_float_t v, const json::string_t&) { return put(json(v)); }
    bool string(json::string_t& v) { return put(json(std::move(v))); }
    bool binary(json::binary_t&) { return fail_with("binary values are not JSON"); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // The depth passed to the callback is the stack size, so a repeated key in the top-level
    // object reports 1. With no callback, or when it answers nothing, the key is stored and place
    // later overwrites the earlier value.
    bool key(json::string_t& k) {
        json& object = *stack_.back();
        if (object.contains(k) && rules_.on_repeated_key) {
            if (auto refusal = rules_.on_repeated_key(stack_.size(), k)) return fail_with(std::move(*refusal));
        }
        key_ = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        std::string what = ex.what();
        // Keep the reader's own words, not its exception prefix "[json.exception.x.N] ".
        if (auto close_bracket = what.find("] ");
            what.starts_with("[json.exception") && close_bracket != std::string::npos)
            what.erase(0, close_bracket + 2);
        return fail_with(std::move(what));
    }

    json take() { return std::move(root_); }
    const std::string& error() const { return error_; }

private:
    // Attaches a value to the innermost open container, or makes it the root when none is open;
    // object members go under the last key seen by key().
    json* place(json&& value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        json& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }
    bool put(json&& value) {
        place(std::move(value));
        return true;
    }
    bool open(json&& container) {
        // With max_depth 2, an array inside an array opens (depths 1 and 2), but a third level
        // fails and stops the parse.
        if (stack_.size() + 1 > rules_.max_depth) return fail_with("recursion limit exceeded");
        // Children are only added to the innermost open container, so these pointers stay valid.
        stack_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }
    bool fail_with(std::string text) {
        // Only the first message is kept, so the cause that stopped parsing is the one reported.
        if (error_.empty()) error_ = std::move(text);
        return false;
    }

    const DocumentRules& rules_;
    json root_;
    std::vector<json*> stack_;
    std::string key_;
    std::string error_;
};

}  // namespace

Result<json> read_json_document(std::string_view text, const DocumentRules& rules) {
    if (text.starts_with("\xEF\xBB\xBF")) return fail("json", "a byte-order mark is not JSON");
    // The JSON library takes a NUL byte for the end of its input, which would accept a document
    // with anything after it. No JSON text holds one (not even inside a string), so refuse it here.
    if (text.find('\0') != std::string_view::npos) return fail("json", "a NUL byte is not JSON");
    if (!is_valid_utf8(text)) return fail("json", "the text is not valid UTF-8");
    DocumentBuilder builder(rules);
    // Strict mode makes anything but blanks after the value an error, and comments are not
    // ignored, so they fail the parse.
    bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true, false);
    // Falls back to "invalid JSON" when the builder recorded no message of its own.
    if (!ok) return fail("json", builder.error().empty() ? "invalid JSON" : builder.error());
    return builder.take();
}

}  // namespace kivo::framework
