#pragma once
// The answer to a GET of one of the pages' URLs, decided without a toolkit: the schemes send it
// as a response, the page bridge hands it to the page as a fetch result. Both must give a page
// the same status, headers and bytes, so neither decides anything of its own.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "framework/storage/unique_fd.hpp"

namespace kivo::framework {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// `length` bytes of an open file from `offset`. `to_end` says the slice runs to the end of the
// file, and the descriptor's position is then already at `offset`, so the body may be streamed
// with plain reads; a bounded slice must be read at its offset.
struct FileSlice {
    UniqueFd fd;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool to_end = false;
};

// The body was decoded into the memory the caller's BodyBuffer gave: its first `length` bytes.
struct DecodedBody {
    std::uint64_t length = 0;
};

using AnswerBody = std::variant<std::vector<std::uint8_t>, DecodedBody, FileSlice>;

struct GetAnswer {
    int status = 200;
    std::string content_type;
    // Every header of the answer in the order sent, Content-Type among them.
    HeaderList headers;
    AnswerBody body;

    // The body's length in bytes (the Content-Length a page may see).
    std::uint64_t body_length() const;
};

// Room for a decoded body of exactly `size` bytes, or nothing when there is none to be had.
// The scheme hands out a buffer of its own; the page bridge a mapped memfd it passes on.
using BodyBuffer = std::function<std::optional<std::span<std::uint8_t>>(std::size_t size)>;

// The headers a page of `page_origin` can read on an answer from `answer_origin`, as the engine
// filters them for fetch() and XMLHttpRequest: all of them from its own origin; from another, a
// CORS-safelisted few and those the answer's Access-Control-Expose-Headers names, and nothing at
// all (the request fails) unless the answer's Access-Control-Allow-Origin is `page_origin`.
std::optional<HeaderList> headers_seen_by_page(const HeaderList& headers, std::string_view answer_origin,
                                               std::string_view page_origin);

// A short text answer ("forbidden", an OS error's text), typed text/plain.
GetAnswer text_answer(int status, std::string_view text, bool allow_app_origin, std::string_view app_origin);

}  // namespace kivo::framework
