#pragma once
// Replacing a file whole: the bytes go to a temporary file next to the target, are flushed to
// disk and then renamed over the target, so a crash or a full disk leaves either the old file or
// the new one, never a file cut short.
#include <filesystem>
#include <string_view>

#include "framework/runtime/error.hpp"

namespace kivo::framework {

// The temporary file `atomic_write` uses for `target`: in the same folder (a rename never
// crosses file systems), named after the target and this process.
std::filesystem::path atomic_temp_path(const std::filesystem::path& target);

// Writes `bytes` as the whole content of `target`, creating or replacing it. The folder must
// exist. An existing target keeps its permission bits; a symbolic link is followed and its
// target replaced, as a write in place would. Fails with the operating system's text
// ("<strerror> (os error N)"), leaving `target` as it was and no temporary file behind, when
// `target` exists but is not a regular file that can be opened for writing (read-only; a
// folder, FIFO or device in its place: see open_regular_file) or the temporary file cannot be
// created, written, flushed or renamed. After a successful write, the temporary files of this
// target left by processes that no longer exist (a save killed midway) are removed.
Result<void> atomic_write(const std::filesystem::path& target, std::string_view bytes);

}  // namespace kivo::framework
