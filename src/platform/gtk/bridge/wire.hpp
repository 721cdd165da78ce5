#pragma once
// What the page bridge's two ends say to each other: the names and shapes of the user messages
// between a web process and the window's process, and the sealed memory files that carry large
// payloads beside them. Both ends build from this one header.
//
// Initialisation data (window's process -> every web process): a{sv} with
//   "app-origin"  s   the application origin, "kivo://localhost"
//
// kivo.hello    web process -> window, no reply, no parameters. Sent for every page the web
//               process creates: a window whose first page commits without it has no bridge.
// kivo.invoke   web process -> window, one reply. Parameters (ssbs):
//                 name       the command name as the page gave it
//                 frame_uri  the calling frame's URI, taken from the engine at call time
//                 bytes      the body is raw bytes (an ArrayBuffer or typed array), not JSON
//                 text       the JSON text of the body; empty when the body travels in a file
//               The body travels in the message's fd list instead (fd 0, a memfd holding exactly
//               the body) when it is raw bytes or longer than inline_limit.
//               Reply, also named kivo.invoke, (bbs):
//                 ok         the command succeeded (else the answer is its error value)
//                 bytes      the answer is raw bytes (the page gets an ArrayBuffer), not JSON
//                 text       the answer's JSON text; empty when it travels in the fd list
//               with the same rule for fd 0 as the call.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/unique_fd.hpp"

namespace kivo::platform::bridge {

inline constexpr const char* hello_message = "kivo.hello";
inline constexpr const char* invoke_message = "kivo.invoke";
inline constexpr const char* invoke_format = "(ssbs)";
inline constexpr const char* invoke_reply_format = "(bbs)";
inline constexpr const char* init_app_origin = "app-origin";

// Bodies and answers up to this size travel as text in the message itself; beyond it, copying
// them through the message's serialisation costs more than a memory file.
inline constexpr std::size_t inline_limit = 64 * 1024;

// The name under which a frame's script context finds its native object at document start;
// the core script takes it into its closure and deletes it before any page script runs.
inline constexpr const char* native_global = "__kivo_bridge__";

// Whether a frame's URI is of the application origin: the origin followed by "/" or nothing
// ("kivo://localhost.evil/" is another origin).
inline bool is_app_origin_uri(std::string_view uri, std::string_view app_origin) {
    if (app_origin.empty() || !uri.starts_with(app_origin)) return false;
    return uri.size() == app_origin.size() || uri[app_origin.size()] == '/';
}

// A text as a JSON string: the form in which an error of the channel itself reaches the page.
inline std::string json_quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A sealed memory file holding `size` bytes from `data`; none (errno set) when one cannot be made.
inline framework::UniqueFd memfd_holding(const void* data, std::size_t size) {
    framework::UniqueFd fd(::memfd_create("kivo-bridge", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd) return fd;
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd.get(), p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? errno : EIO;
            fd.reset();
            errno = err;
            return fd;
        }
        done += static_cast<std::size_t>(n);
    }
    // The receiver reads what is there now; nobody may change it under the reader.
    ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return fd;
}

// The size of what a received descriptor holds.
inline std::optional<std::size_t> held_size(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) return std::nullopt;
    return static_cast<std::size_t>(st.st_size);
}

// Reads exactly `size` bytes from the start of `fd` into `dest`.
inline bool read_held(int fd, void* dest, std::size_t size) {
    auto* p = static_cast<std::uint8_t*>(dest);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace kivo::platform::bridge
