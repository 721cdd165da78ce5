#pragma once
// Replacing one of the shell's own store files whole. The new content goes to a temporary file in
// the same folder, is flushed to disk and then renamed over the old file, so a failure at any
// point leaves the old content in place instead of a file cut short, which the next read would
// turn into an empty store.
#include <filesystem>
#include <string_view>

#include "framework/error.hpp"

namespace kivo::shell {

// Creates or replaces `target` with `bytes`. The folder must exist. Fails with the operating
// system's text and leaves `target` as it was (and no temporary file behind) when:
// - `target` exists but cannot be opened for writing (read-only, a folder in its place, ...);
// - the temporary file cannot be created, written, flushed or renamed.
// An existing target keeps its permission bits; a symbolic link is followed and its target
// replaced, as a write in place would.
framework::Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace kivo::shell
