/*
 * Checks a call's JSON arguments in one forward pass of a pointer over the text, without building
 * a tree. scan walks the top-level object member by member: read_key unescapes each key, value()
 * skips over the member's value while checking it, and the value's text span is kept. The chosen
 * byte-array key instead goes through byte_array, which writes its numbers straight into a string.
 * Every failing check calls fault, which records the first error with its line and column. Callers
 * then return false up the chain until scan turns the error into the unexpected result.
 */
#include "framework/text/argument_scanner.hpp"

#include <array>
#include <cstdint>

#include "framework/text/percent_encoding.hpp"
#include "framework/text/utf8_text.hpp"
#include "framework/text/json_reader.hpp"

namespace kivo::framework {

// Walking from the back returns the last of repeated keys; an absent key gives null.
const ScannedMember* ScannedArguments::find(std::string_view key) const {
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (it->key == key) return &*it;
    return nullptr;
}

namespace {

constexpr std::string_view expected_byte = "u8";

inline bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
// The difference is cast to unsigned char, so any char below '0' wraps to a large value and one
// comparison covers both ends: '/' gives 255, '9' gives 9.
inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// Example: U+00E9 takes the two-byte branch and becomes 0xC0|(0xE9>>6) = 0xC3, then
// 0x80|(0xE9&0x3F) = 0xA9.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// begin_ stays fixed so faults can report positions, p_ only moves forward, and error_ keeps the
// first fault. One Scanner serves one scan.
class Scanner {
public:
    explicit Scanner(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    std::expected<ScannedArguments, std::string> scan(std::string_view byte_key) {
        ScannedArguments out;
        skip_blanks();
        // Only a top-level object is split into members. Any other value is checked whole by
        // value(0), which leaves members empty and is_object false.
        if (p_ < end_ && *p_ == '{') {
            out.is_object = true;
            ++p_;
            skip_blanks();
            if (p_ < end_ && *p_ == '}') {
                ++p_;
            } else {
                for (;;) {
                    skip_blanks();
                    ScannedMember member;
                    if (!read_key(member.key)) return failure();
                    skip_blanks();
                    const char* start = p_;
                    // Only an array value of the chosen key is decoded; the same key holding a
                    // string or an object is scanned like any other member. An empty byte_key
                    // matches nothing.
                    if (!byte_key.empty() && member.key == byte_key && p_ < end_ && *p_ == '[') {
                        auto decoded = byte_array();
                        if (!decoded) return failure();
                        out.byte_array = std::move(*decoded);
                        // Read before the push below, members.size() is the index this member is
                        // about to take.
                        out.byte_array_member = out.members.size();
                    } else if (!value(1)) {
                        return failure();
                    }
                    // The span covers the value as written, so a decoded byte array still keeps
                    // its text in members.
                    member.value = std::string_view(start, static_cast<std::size_t>(p_ - start));
                    out.members.push_back(std::move(member));
                    skip_blanks();
                    if (p_ < end_ && *p_ == ',') {
                        ++p_;
                        continue;
                    }
                    if (p_ < end_ && *p_ == '}') {
                        ++p_;
                        break;
                    }
                    return failure(p_ < end_ ? "expected `,` or `}`" : "EOF while parsing an object");
                }
            }
        } else if (!value(0)) {
            return failure();
        }
        skip_blanks();
        if (p_ != end_) return failure("trailing characters");
        return out;
    }

    // Decodes a string token at p_ (already known valid) into `out`.
    bool string(std::string* out) {
        ++p_;  // opening quote
        for (;;) {
            // A run of characters that need no decoding is appended in one piece rather than byte
            // by byte.
            const char* run = p_;
            while (p_ < end_) {
                auto c = static_cast<unsigned char>(*p_);
                if (c >= 0x80) {
                    // A whole character stays in the run; a bad one ends it and is reported below.
                    std::size_t len = utf8_sequence_length(reinterpret_cast<const unsigned char*>(p_),
                                                           static_cast<std::size_t>(end_ - p_));
                    if (len == 0) break;
                    p_ += len;
                    continue;
                }
                if (c == '"' || c == '\\' || c < 0x20) break;
                ++p_;
            }
            // A null out means the string is only checked, as scalar() does; the run is consumed
            // either way.
            if (out) out->append(run, p_);
            if (p_ >= end_) return fault("EOF while parsing a string");
            auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return fault("control character (\\u0000-\\u001F) found while parsing a string");
            if (c == '\\') {
                if (!escape(out)) return false;
                continue;
            }
            return fault("invalid UTF-8 in a string");
        }
    }

private:
    bool hex4(std::uint32_t& v) {
        if (end_ - p_ < 4) return fault("EOF while parsing a string");
        v = 0;
        for (int k = 0; k < 4; ++k) {
            int h = hex_digit_value(p_[k]);
            if (h < 0) return fault("invalid escape");
            v = v * 16 + static_cast<std::uint32_t>(h);
        }
        p_ += 4;
        return true;
    }

    bool escape(std::string* out) {
        ++p_;  // backslash
        if (p_ >= end_) return fault("EOF while parsing a string");
        char c = *p_++;
        char plain = 0;
        switch (c) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': {
                std::uint32_t cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return fault("lone leading surrogate in hex escape");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return fault("unexpected end of hex escape");
                    p_ += 2;
                    std::uint32_t low = 0;
                    if (!hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return fault("lone leading surrogate in hex escape");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                if (out) append_utf8(*out, cp);
                return true;
            }
            default: return fault("invalid escape");
        }
        if (out) *out += plain;
        return true;
    }

    bool read_key(std::string& key) {
        if (p_ >= end_) return fault("EOF while parsing an object");
        if (*p_ != '"') return fault("key must be a string");
        if (!string(&key)) return false;
        skip_blanks();
        if (p_ >= end_ || *p_ != ':') return fault("expected `:`");
        ++p_;
        return true;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            return fault("expected value");
        p_ += word.size();
        return true;
    }

    // Checks the JSON number grammar without computing a value: an optional minus, then a lone 0
    // or a digit run, then an optional fraction and exponent that each need a digit. Callers have
    // ensured p_ < end_. "-", "1." and "1e" fault here; for "01" only the 0 is taken, and the
    // leftover 1 fails the caller's next check.
    bool number() {
        if (*p_ == '-') ++p_;
        if (p_ >= end_ || !is_digit(*p_)) return fault("invalid number");
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ < end_ && is_digit(*p_)) ++p_;
        }
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            if (p_ >= end_ || !is_digit(*p_)) return fault("invalid number");
            while (p_ < end_ && is_digit(*p_)) ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ >= end_ || !is_digit(*p_)) return fault("invalid number");
            while (p_ < end_ && is_digit(*p_)) ++p_;
        }
        return true;
    }

    bool scalar() {
        switch (*p_) {
            case '"': return string(nullptr);
            case 't': return literal("true");
            case 'f': return literal("false");
            case 'n': return literal("null");
            default:
                if (*p_ == '-' || is_digit(*p_)) return number();
                return fault("expected value");
        }
    }

    // One value at p_, inside `depth` open containers. Iterative, so nesting costs no stack.
    bool value(std::size_t depth) {
        // open holds the bracket of each container this call opened, so the matching close is
        // known without recursion. depth counts the containers the caller already has open.
        std::array<char, max_json_depth + 1> open{};
        std::size_t top = 0;
        for (;;) {
            skip_blanks();
            if (p_ >= end_) return fault("EOF while parsing a value");
            char c = *p_;
            if (c == '{' || c == '[') {
                // Example: inside the top-level object (depth 1), an array opened with nothing
                // open here counts 1 + 0 + 1 = 2 levels. The scan fails once this sum passes
                // max_json_depth.
                if (depth + top + 1 > max_json_depth) return fault("recursion limit exceeded");
                open[top++] = c;
                ++p_;
                skip_blanks();
                char close = c == '{' ? '}' : ']';
                // An empty container closes at once and falls through to the closing loop, just
                // like a finished scalar.
                if (p_ < end_ && *p_ == close) {
                    ++p_;
                    --top;
                } else {
                    if (c == '{') {
                        skip_blanks();
                        std::string ignored;
                        // An object's first member needs its key consumed before the loop reads
                        // that member's value.
                        if (!read_key(ignored)) return false;
                    }
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            // After a complete value: close containers or move to the next element.
            for (;;) {
                // Once every container this call opened is closed, the value is complete and p_
                // rests just after it.
                if (top == 0) return true;
                skip_blanks();
                if (p_ >= end_)
                    return fault(open[top - 1] == '{' ? "EOF while parsing an object" : "EOF while parsing a list");
                char close = open[top - 1] == '{' ? '}' : ']';
                if (*p_ == close) {
                    ++p_;
                    --top;
                    continue;
                }
                if (*p_ != ',') return fault(close == '}' ? "expected `,` or `}`" : "expected `,` or `]`");
                ++p_;
                // After a comma inside an object, the next key is consumed before breaking out to
                // read the value that follows it.
                if (close == '}') {
                    skip_blanks();
                    std::string ignored;
                    if (!read_key(ignored)) return false;
                }
                break;
            }
        }
    }

    // The array at p_ (top-level member, so depth 2 inside) as bytes. The loop is the hot path of
    // a large file save: plain digits and commas are handled inline, anything else once, slowly.
    std::optional<ByteArrayResult> byte_array() {
        ++p_;  // '['
        std::string bytes;
        std::optional<std::string> bad;
        // Every element takes at least two characters with its comma, which bounds the count;
        // pages of the reserve that are never written are never touched either.
        std::size_t bound = static_cast<std::size_t>(end_ - p_) / 2 + 1;
        bool ok = true;
        // The lambda's return becomes the string's length, so every failing path returns 0 and
        // leaves bytes empty, while ok and bad tell the two kinds of failure apart.
        bytes.resize_and_overwrite(bound, [&](char* buf, std::size_t) {
            char* out = buf;
            skip_blanks();
            if (p_ < end_ && *p_ == ']') {
                ++p_;
                return std::size_t{0};
            }
            for (;;) {
                if (p_ < end_ && is_digit(*p_)) {
                    const char* start = p_;
                    // Stopping as soon as v passes 255 keeps the sum small however long the digit
                    // run is: "2560" stops at 256 and takes the slow path.
                    unsigned v = static_cast<unsigned>(*p_++ - '0');
                    // A leading 0 takes no more digits, so "05" leaves p_ on the 5, and the check
                    // below sends it to odd_element.
                    if (v != 0) {
                        while (p_ < end_ && is_digit(*p_)) {
                            v = v * 10 + static_cast<unsigned>(*p_++ - '0');
                            if (v > 255) break;
                        }
                    }
                    // A fraction, an exponent, a further digit or a value over 255 means this is
                    // not a plain byte. p_ is rewound so odd_element reads the number whole, as in
                    // "1.5", "1e2" or "300".
                    if (v > 255 || (p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E' || is_digit(*p_)))) {
                        p_ = start;
                        if (!odd_element(bad)) return ok = false, std::size_t{0};
                        break;
                    }
                    *out++ = static_cast<char>(v);
                } else {
                    if (!odd_element(bad)) return ok = false, std::size_t{0};
                    break;
                }
                if (p_ < end_ && *p_ == ',') {
                    ++p_;
                    // Fast path: a comma followed directly by a digit skips the blank scan.
                    if (p_ < end_ && is_digit(*p_)) continue;
                    skip_blanks();
                    continue;
                }
                skip_blanks();
                if (p_ < end_ && *p_ == ',') {
                    ++p_;
                    skip_blanks();
                    continue;
                }
                if (p_ < end_ && *p_ == ']') {
                    ++p_;
                    return static_cast<std::size_t>(out - buf);
                }
                ok = fault(p_ < end_ ? "expected `,` or `]`" : "EOF while parsing a list");
                return std::size_t{0};
            }
            // A bad element ends decoding; the rest of the array still has to be valid JSON.
            if (!rest_of_list()) ok = false;
            return std::size_t{0};
        });
        if (!ok) return std::nullopt;
        // A bad element becomes the result's error text, while the scan itself still succeeds,
        // because the array was valid JSON.
        if (bad) return ByteArrayResult(std::unexpected(std::move(*bad)));
        return ByteArrayResult(std::move(bytes));
    }

    // An element that is not a plain byte: take it whole and say what is wrong with it, or,
    // should it turn out to be a byte after all ("0" before a blank), there is nothing wrong.
    bool odd_element(std::optional<std::string>& bad) {
        skip_blanks();
        if (p_ >= end_) return fault("EOF while parsing a value");
        const char* start = p_;
        if (*p_ == '-' || is_digit(*p_)) {
            if (!number()) return false;
            auto n = classify_number(std::string_view(start, static_cast<std::size_t>(p_ - start)));
            // A float reads as a wrong type; any other number, such as 256 or -1, reads as a wrong
            // value.
            if (n.kind == JsonNumber::Kind::Float)
                bad = "invalid type: " + number_found_text(n) + ", expected " + std::string(expected_byte);
            else
                bad = "invalid value: " + number_found_text(n) + ", expected " + std::string(expected_byte);
            return true;
        }
        // Any other value, such as a string or a nested array, is scanned whole at array depth,
        // and found_text_of names what it was.
        if (!value(2)) return false;
        bad = "invalid type: " + found_text_of(std::string_view(start, static_cast<std::size_t>(p_ - start))) +
              ", expected " + std::string(expected_byte);
        return true;
    }

    // After a list element: the remaining elements and the closing bracket.
    bool rest_of_list() {
        for (;;) {
            skip_blanks();
            if (p_ >= end_) return fault("EOF while parsing a list");
            if (*p_ == ']') {
                ++p_;
                return true;
            }
            if (*p_ != ',') return fault("expected `,` or `]`");
            ++p_;
            // Each further element is only checked, at depth 2: inside the top object and this
            // array.
            if (!value(2)) return false;
        }
    }

    void skip_blanks() {
        while (p_ < end_ && is_blank(*p_)) ++p_;
    }

    // Notes the first fault of the text, with where it lies, and gives false for the caller to
    // return at once; a later fault of the same scan adds nothing.
    bool fault(std::string_view what) {
        // Only the first fault is kept, so calls made while the error unwinds cannot replace it.
        if (error_.empty()) {
            std::size_t line = 1, column = 1;
            for (const char* q = begin_; q < p_ && q < end_; ++q) {
                if (*q == '\n') {
                    ++line;
                    column = 1;
                } else {
                    ++column;
                }
            }
            error_ = std::string(what) + " at line " + std::to_string(line) + " column " + std::to_string(column);
        }
        return false;
    }
    // The scan's outcome once a fault ended it.
    std::unexpected<std::string> failure(std::string_view what = {}) {
        // An empty what means the step that failed has already recorded its fault.
        if (!what.empty()) fault(what);
        return std::unexpected(error_);
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    std::string error_;
};

}  // namespace

std::expected<ScannedArguments, std::string> scan_arguments(std::string_view text, std::string_view byte_array_key) {
    return Scanner(text).scan(byte_array_key);
}

std::string decode_string_token(std::string_view token) {
    std::string out;
    Scanner scanner(token);
    // The token is taken to be valid, so string()'s result is not consulted; out holds the
    // unescaped content.
    scanner.string(&out);
    return out;
}

}  // namespace kivo::framework
