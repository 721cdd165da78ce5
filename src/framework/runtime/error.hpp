#pragma once
// Errors are values: every fallible operation answers std::expected<T, Error>.
#include <expected>
#include <string>
#include <utility>

namespace kivo::framework {

struct Error {
    std::string code;     // a short machine-readable kind, e.g. "io", "json", "acl"
    std::string message;  // the text a page or a log line shows
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string code, std::string message) {
    return std::unexpected(Error{std::move(code), std::move(message)});
}

// The operating system's message for errno `err` in the form pages see:
// "<strerror text> (os error <n>)".
std::string os_error_text(int err);

// A failure of a file-system call with errno `err`, in that form.
inline std::unexpected<Error> os_failure(int err) { return fail("io", os_error_text(err)); }

}  // namespace kivo::framework
