#pragma once
// The file calls that the stores, the window-state file and the output commands share, each
// failing with the operating system's own text ("<strerror> (os error N)"). A store path is the
// user's folder, where anything may stand: a FIFO or a device there must never stall the window,
// so nothing here waits on what it opens.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "framework/runtime/error.hpp"
#include "framework/storage/unique_fd.hpp"

namespace kivo::framework {

// Opens `path` with `flags` (O_RDONLY or O_WRONLY; never creating it) without blocking, and
// only when it is a regular file. A FIFO with no writer waiting, a device or a socket at the
// path is not waited for: the open either fails at once with the system's error (a FIFO
// opened for writing with no reader: ENXIO; a folder: EISDIR) or succeeds and is refused here,
// as EISDIR for a folder and EINVAL for anything else that is not a regular file.
Result<UniqueFd> open_regular_file(const std::filesystem::path& path, int flags);
// The same, failing with the bare errno, for callers that answer each error in a way of their own.
std::expected<UniqueFd, int> open_regular_fd(const std::filesystem::path& path, int flags);

// The writing twin of open_regular_file: opens `path` for writing, creating it when missing,
// and empties it, without blocking and only when it is a regular file. Anything else at the path
// fails as open_regular_file says and is left as it was: a FIFO with no reader gives ENXIO, one
// with a reader EINVAL, and nothing is written into either.
Result<UniqueFd> create_regular_file(const std::filesystem::path& path);

// The whole content of the regular file at `path`, read to its end by length, so that every
// byte value, NUL included, is content. Larger than `max_size`: EFBIG.
Result<std::string> read_regular_file(const std::filesystem::path& path,
                                      std::size_t max_size = std::numeric_limits<std::size_t>::max());

// Fills `into` with the bytes of `fd` from `offset` on, resuming after interruptions and
// partial reads. A file that ends before `into` is full is an error, not a shorter answer.
Result<void> pread_all(int fd, std::span<std::uint8_t> into, std::uint64_t offset);

// Writes all of `bytes` to an open descriptor, resuming after interruptions and short writes.
Result<void> write_all(int fd, std::string_view bytes);

// Creates `dir` and every missing parent; a folder that already exists is success, anything
// else standing in the way (a file, say) is the error of the failed creation. Trailing
// separators do not count as a component: "a/b/" is the folder "a/b".
Result<void> create_dir_all(const std::filesystem::path& dir);

// The folder part of `path`: the path without its last component, where trailing separators
// make no empty last component ("out/ts/" and "out/ts" both give "out"). Empty for a bare name.
std::filesystem::path folder_part(const std::filesystem::path& path);

// Creates or truncates `path` and writes `bytes` into it, in place; anything but a regular file
// at the path fails and is left as it was (see create_regular_file).
Result<void> write_file_in_place(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kivo::framework
