/*
 * Measures an answer's body and builds plain-text answers.
 */
#include "framework/get_answer.hpp"

namespace kivo::framework {

std::uint64_t GetAnswer::body_length() const {
    struct {
        std::uint64_t operator()(const std::vector<std::uint8_t>& bytes) const { return bytes.size(); }
        std::uint64_t operator()(const DecodedBody& decoded) const { return decoded.length; }
        std::uint64_t operator()(const FileSlice& slice) const { return slice.length; }
    } length;
    // Whichever form the body takes, the result is the vector's size or the length field of the
    // decoded body or file slice.
    return std::visit(length, body);
}

GetAnswer text_answer(int status, std::string_view text, bool allow_app_origin, std::string_view app_origin) {
    GetAnswer answer;
    answer.status = status;
    answer.content_type = "text/plain";
    // When asked, the origin header comes first and carries the given app origin; Content-Type
    // always follows.
    if (allow_app_origin) answer.headers.emplace_back("Access-Control-Allow-Origin", std::string(app_origin));
    answer.headers.emplace_back("Content-Type", answer.content_type);
    answer.body = std::vector<std::uint8_t>(text.begin(), text.end());
    return answer;
}

}  // namespace kivo::framework
