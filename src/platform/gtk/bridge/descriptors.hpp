#pragma once
// The descriptors that cross the page bridge, for both of its ends: the sealed memory files that
// carry large payloads beside a message, the check a receiver makes before it trusts one, and
// the one way a descriptor goes into a message's list. Each answers a result, so no caller can
// miss a failure (an unsealed file, a short read) and carry on as if all were well.
//
// Header-only and free of the framework's library: the web-process extension builds from it too.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/runtime/error.hpp"
#include "framework/storage/unique_fd.hpp"
#include "platform/gtk/owned_handles.hpp"

namespace kivo::platform::bridge {

// What a memory file promises its reader: its bytes and its size stay as they are, and nobody
// can take the promise back.
inline constexpr int body_seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

// A failure of a system call, with the system's text (the framework's own helper lives in its
// library, which the web process does not load).
inline std::unexpected<framework::Error> system_failure(const char* what, int err) {
    return framework::fail("io",
                           std::string(what) + ": " + g_strerror(err) + " (os error " + std::to_string(err) + ")");
}

// Exactly `size` bytes of `fd` from `offset` into `dest`; fails when the file ends first or a
// read fails. An interrupted read is resumed.
inline framework::Result<void> pread_exact(int fd, void* dest, std::size_t size, std::uint64_t offset = 0) {
    auto* p = static_cast<std::uint8_t*>(dest);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return system_failure("read", errno);
        if (n == 0) return framework::fail("io", "the file ended " + std::to_string(size - done) + " bytes early");
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Seals a memory file the sender has finished filling (no writable mapping of it may remain).
inline framework::Result<void> seal_memfd(int fd) {
    if (::fcntl(fd, F_ADD_SEALS, body_seals) != 0) return system_failure("sealing a memory file", errno);
    return {};
}

// An empty memory file that can be sealed, to be filled by its maker.
inline framework::Result<framework::UniqueFd> new_memfd(const char* name) {
    framework::UniqueFd fd(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd) return system_failure("making a memory file", errno);
    return fd;
}

// A sealed memory file holding the `size` bytes at `data`.
inline framework::Result<framework::UniqueFd> sealed_memfd(const void* data, std::size_t size,
                                                           const char* name = "kivo-bridge") {
    auto fd = new_memfd(name);
    if (!fd) return fd;
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd->get(), p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return system_failure("filling a memory file", errno);
        if (n == 0) return framework::fail("io", "filling a memory file: no room left");
        done += static_cast<std::size_t>(n);
    }
    if (auto sealed = seal_memfd(fd->get()); !sealed) return std::unexpected(sealed.error());
    return fd;
}

// The size of what a received descriptor holds, once it is known to be a memory file sealed as
// body_seals says, so that what is read is what was measured; fails for anything else (a pipe,
// a socket, an ordinary file, a memory file its sender can still change) and for one larger
// than `limit`, which the receiver would otherwise have to find room for.
inline framework::Result<std::size_t> sealed_memfd_size(int fd, std::size_t limit) {
    int seals = ::fcntl(fd, F_GET_SEALS);
    if (seals < 0) return framework::fail("descriptor", "the body is not in a memory file");
    if ((seals & body_seals) != body_seals)
        return framework::fail("descriptor", "the body's memory file is not sealed");
    struct stat st {};
    if (::fstat(fd, &st) != 0) return system_failure("the body's memory file", errno);
    if (!S_ISREG(st.st_mode) || st.st_size < 0)
        return framework::fail("descriptor", "the body is not in a memory file");
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        return framework::fail("too-large", "the body has " + std::to_string(st.st_size) +
                                                " bytes, more than the limit of " + std::to_string(limit));
    return static_cast<std::size_t>(st.st_size);
}

// The whole of a received sealed memory file of at most `limit` bytes, as text.
inline framework::Result<std::string> read_sealed_memfd(int fd, std::size_t limit) {
    auto size = sealed_memfd_size(fd, limit);
    if (!size) return std::unexpected(size.error());
    std::string body;
    framework::Result<void> read;
    try {
        // The size asked for, not the one passed in: libstdc++ 12 passes the new capacity.
        body.resize_and_overwrite(*size, [&](char* p, std::size_t) {
            read = pread_exact(fd, p, *size);
            return *size;
        });
    } catch (const std::bad_alloc&) {
        return framework::fail("too-large", "no room for a body of " + std::to_string(*size) + " bytes");
    }
    if (!read) return std::unexpected(read.error());
    return body;
}

// The one descriptor a message carries in its list: none when the list is empty or absent; a
// failure when there are more than one (a sender that follows the wire never sends them) or the
// one there cannot be taken. The descriptor returned is a duplicate of our own.
inline framework::Result<framework::UniqueFd> only_descriptor(GUnixFDList* list) {
    const int count = list ? g_unix_fd_list_get_length(list) : 0;
    if (count == 0) return framework::UniqueFd();
    if (count > 1)
        return framework::fail("descriptor", "the message carries " + std::to_string(count) + " descriptors, not one");
    GError* error = nullptr;
    framework::UniqueFd fd(g_unix_fd_list_get(list, 0, &error));
    if (!fd) {
        std::string why = error ? error->message : "no descriptor";
        g_clear_error(&error);
        return framework::fail("descriptor", "the message's descriptor cannot be taken: " + why);
    }
    return fd;
}

// A list for a message holding `fd`, which it takes: it is closed with the list.
inline framework::Result<GObjectPtr<GUnixFDList>> fd_list_holding(framework::UniqueFd fd) {
    if (!fd) return framework::fail("descriptor", "no descriptor to send");
    int raw = fd.release();
    return adopt(g_unix_fd_list_new_from_array(&raw, 1));
}

}  // namespace kivo::platform::bridge
