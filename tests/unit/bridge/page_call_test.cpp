// The window's readers of a call from a web process, fed what a compromised web process could
// send: other shapes, descriptors that are missing, extra, not memory files, not sealed, or of a
// size the window must not try to find room for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "variant_holder.hpp"
#include "platform/gtk/bridge/window/page_call.hpp"

namespace kivo::platform {
namespace {

using framework::UniqueFd;

using test_support::Variant;

// Builds the six members a call reader expects: name, frame URI, origin, top origin, the bytes
// flag, and the inline text. The value is returned floating, for Variant to sink. Empty text is
// the shape used when the body travels in a memory file.
GVariant* call_params(const char* text = "") {
    return g_variant_new("(ssssbs)", "save_batch_output", "kivo://localhost/hub/index.html", "kivo://localhost",
                         "kivo://localhost", FALSE, text);
}

// Uses EXPECT rather than ASSERT, since gtest's fatal assertions only work in functions returning
// void. A seals value of zero leaves the file unsealed.
UniqueFd memfd_of(const std::string& bytes, int seals) {
    UniqueFd fd(::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    EXPECT_TRUE(fd);
    EXPECT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (seals) {
        EXPECT_EQ(::fcntl(fd.get(), F_ADD_SEALS, seals), 0);
    }
    return fd;
}

// The list duplicates each descriptor, so the vector's originals close when it is destroyed at
// return, and only the list's copies remain.
GObjectPtr<GUnixFDList> list_of(std::vector<UniqueFd> fds) {
    GObjectPtr<GUnixFDList> list = adopt(g_unix_fd_list_new());
    for (UniqueFd& fd : fds) EXPECT_GE(g_unix_fd_list_append(list.get(), fd.get(), nullptr), 0);  // duplicates it
    return list;
}

TEST(PageCallReader, TakesOnlyTheCallsOwnShape) {
    struct Case {
        const char* what;
        GVariant* params;
        bool ok;
    };
    const Case cases[] = {
        {"the call", call_params("{}"), true},
        {"no parameters", nullptr, false},
        {"the shape before origins were sent", g_variant_new("(ssbs)", "n", "kivo://localhost/", FALSE, ""), false},
        {"one more member", g_variant_new("(ssssbsu)", "n", "u", "o", "t", FALSE, "", 1u), false},
        {"a number for a text", g_variant_new("(ssssbu)", "n", "u", "o", "t", FALSE, 1u), false},
        {"not a tuple", g_variant_new_string("save_batch_output"), false},
    };
    for (const Case& c : cases) {
        // Variant sinks the floating value. A null params stays null, which covers the
        // no-parameters case.
        Variant p(c.params);
        auto call = bridge::decode_invoke_call(p.v);
        EXPECT_EQ(call.has_value(), c.ok) << c.what;
        if (c.ok) {
            EXPECT_STREQ(call->name, "save_batch_output");
            EXPECT_STREQ(call->origin, "kivo://localhost");
            EXPECT_STREQ(call->top_origin, "kivo://localhost");
            EXPECT_STREQ(call->text, "{}");
        } else {
            // Every wrong shape gets one and the same message, so the page cannot tell which
            // member was wrong.
            EXPECT_EQ(call.error().message, "the call has the wrong shape") << c.what;
        }
    }
}

// The top page counts as the application's only when the call's top origin and the view's URI both
// match the application origin exactly. The localhost.evil cases show that a shared prefix is not
// enough.
TEST(PageCallReader, TheWindowsPageIsTheApplicationsOnlyWhenBothWordsSaySo) {
    struct Case {
        const char* top_origin;
        const char* view_uri;
        bool application;
    };
    const Case cases[] = {
        {"kivo://localhost", "kivo://localhost/hub/index.html", true},
        // A web site whose top document navigated to a kivo:// file the engine does not show.
        {"http://127.0.0.1:8000", "kivo://localhost/engine.wasm", false},
        {"kivo://localhost", "http://127.0.0.1:8000/index.html", false},
        {"null", "kivo://localhost/hub/index.html", false},
        {"kivo://localhost", nullptr, false},
        {"kivo://localhost", "kivo://localhost.evil/", false},
        {"kivo://localhost.evil", "kivo://localhost/", false},
        {"", "kivo://localhost/", false},
    };
    for (const Case& c : cases) {
        // Only the fourth member, the top origin, varies between cases. The frame URI is left
        // empty because only top_origin is compared.
        Variant p(g_variant_new("(ssssbs)", "n", "", "kivo://localhost", c.top_origin, FALSE, ""));
        auto call = bridge::decode_invoke_call(p.v);
        ASSERT_TRUE(call);
        EXPECT_EQ(top_is_application(call->top_origin, c.view_uri, "kivo://localhost"), c.application)
            << c.top_origin << " " << (c.view_uri ? c.view_uri : "(none)");
    }
}

// The full set of seals: the file can neither shrink, grow, nor be written, and no seal can be
// removed.
constexpr int sealed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

TEST(CommandBodyReader, ReadsTheBodyFromTheCallOrFromOneSealedMemoryFile) {
    Variant inline_call(call_params("{\"path\":\"/x\"}"));
    Variant file_call(call_params(""));
    auto in_call = bridge::decode_invoke_call(inline_call.v);
    auto in_file = bridge::decode_invoke_call(file_call.v);
    ASSERT_TRUE(in_call && in_file);

    EXPECT_EQ(read_command_body(*in_call, nullptr).value(), "{\"path\":\"/x\"}");
    // An empty descriptor list is treated like none when the body is inline.
    EXPECT_EQ(read_command_body(*in_call, list_of({}).get()).value(), "{\"path\":\"/x\"}");
    // Eight bytes, including a zero and a 0xff: " body" is 5 after the 3 leading bytes. A body
    // from a file is read as raw bytes, not as a C string.
    const std::string bytes("\x00\x01\xff body", 8);
    std::vector<UniqueFd> one;
    one.push_back(memfd_of(bytes, sealed));
    EXPECT_EQ(read_command_body(*in_file, list_of(std::move(one)).get()).value(), bytes);
    std::vector<UniqueFd> empty;
    // A sealed empty file gives an empty body, not an error.
    empty.push_back(memfd_of("", sealed));
    EXPECT_EQ(read_command_body(*in_file, list_of(std::move(empty)).get()).value(), "");
}

TEST(CommandBodyReader, RefusesDescriptorsThatAreNotOneSealedMemoryFile) {
    Variant file_call(call_params(""));
    Variant inline_call(call_params("{}"));
    auto in_file = bridge::decode_invoke_call(file_call.v);
    auto in_call = bridge::decode_invoke_call(inline_call.v);
    ASSERT_TRUE(in_file && in_call);

    int pipe_ends[2];
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    UniqueFd pipe_read(pipe_ends[0]), pipe_write(pipe_ends[1]);
    ASSERT_EQ(::write(pipe_write.get(), "{}", 2), 2);
    char file_name[] = "/tmp/kivo-body-XXXXXX";
    UniqueFd plain(::mkstemp(file_name));
    ASSERT_TRUE(plain);
    ::unlink(file_name);
    ASSERT_EQ(::write(plain.get(), "{}", 2), 2);

    struct Case {
        const char* what;
        const bridge::InvokeCall* call;
        std::vector<UniqueFd> fds;
        std::string error;
    };
    // Builds the vector by moving each argument in, because UniqueFd cannot be copied and
    // initializer-list elements are const and cannot be moved from.
    auto fds = [](auto... fd) {
        std::vector<UniqueFd> v;
        (v.push_back(std::move(fd)), ...);
        return v;
    };
    Case cases[] = {
        {"two memory files", &*in_file, fds(memfd_of("{}", sealed), memfd_of("{}", sealed)),
         "the message carries 2 descriptors, not one"},
        {"a body in the call and in a file", &*in_call, fds(memfd_of("{}", sealed)),
         "the body comes both in the call and in a file"},
        {"a pipe", &*in_file, fds(UniqueFd(::dup(pipe_read.get()))), "the body is not in a memory file"},
        {"an ordinary file", &*in_file, fds(UniqueFd(::dup(plain.get()))), ""},
        {"an unsealed memory file", &*in_file, fds(memfd_of("{}", 0)), "the body's memory file is not sealed"},
        {"a memory file its sender can still write", &*in_file,
         fds(memfd_of("{}", F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL)), "the body's memory file is not sealed"},
        {"a memory file that can still grow", &*in_file, fds(memfd_of("{}", F_SEAL_SHRINK | F_SEAL_WRITE)),
         "the body's memory file is not sealed"},
    };
    // Not const, because each case's descriptors are moved into its list.
    for (Case& c : cases) {
        auto body = read_command_body(*c.call, list_of(std::move(c.fds)).get());
        ASSERT_FALSE(body) << c.what;
        // An ordinary file is refused as not a memory file, or, on a tmpfs, as not sealed.
        if (!c.error.empty()) {
            EXPECT_EQ(body.error().message, c.error) << c.what;
        }
    }
}

TEST(CommandBodyReader, RefusesABodyOverTheLimitBeforeFindingRoomForIt) {
    Variant file_call(call_params(""));
    auto in_file = bridge::decode_invoke_call(file_call.v);
    ASSERT_TRUE(in_file);
    // The limit in force when no limit argument is given, as the error message prints it.
    const std::string limit_text = std::to_string(max_command_body);

    // 64 GiB that take no memory until read: the window must not try.
    UniqueFd sparse(::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    // 64 shifted left by 30 is 68719476736 bytes, the number the error must quote. The file takes
    // no memory because nothing is written.
    ASSERT_EQ(::ftruncate(sparse.get(), off_t{64} << 30), 0);
    // Sealed after truncation, so the size the reader measures is final.
    ASSERT_EQ(::fcntl(sparse.get(), F_ADD_SEALS, sealed), 0);
    std::vector<UniqueFd> v;
    v.push_back(std::move(sparse));
    auto body = read_command_body(*in_file, list_of(std::move(v)).get());
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().message, "the body has 68719476736 bytes, more than the limit of " + limit_text);

    // At the limit and one past it, in a file and in the call.
    for (std::size_t size : {std::size_t{16}, std::size_t{17}}) {
        std::vector<UniqueFd> f;
        f.push_back(memfd_of(std::string(size, 'x'), sealed));
        auto read = read_command_body(*in_file, list_of(std::move(f)).get(), 16);
        EXPECT_EQ(read.has_value(), size == 16) << size;
        Variant inline_call(call_params(std::string(size, 'x').c_str()));
        auto in_call = bridge::decode_invoke_call(inline_call.v);
        auto text = read_command_body(*in_call, nullptr, 16);
        EXPECT_EQ(text.has_value(), size == 16) << size;
        if (size == 17) {
            EXPECT_EQ(text.error().message, "the body has 17 bytes, more than the limit of 16");
        }
    }
}

TEST(Descriptors, ASealedMemoryFileReadsBackAndAShortFileFailsTheExactRead) {
    const std::string bytes = "payload of a call";
    auto fd = bridge::sealed_memfd(bytes.data(), bytes.size());
    ASSERT_TRUE(fd);
    // The size is checked against a limit of 1024, well above the 17 bytes written.
    EXPECT_EQ(bridge::sealed_memfd_size(fd->get(), 1024).value(), bytes.size());
    // The seals hold: the reader's measure stays true.
    EXPECT_LT(::write(fd->get(), "x", 1), 0);
    EXPECT_NE(::ftruncate(fd->get(), 1), 0);
    std::string back(bytes.size(), '\0');
    EXPECT_TRUE(bridge::pread_exact(fd->get(), back.data(), back.size()));
    EXPECT_EQ(back, bytes);
    std::string tail(8, '\0');
    // The text is 17 bytes, so offset 10 plus 7 ends exactly at the end of the file. Asking for 8
    // at the same offset runs one byte past it, hence "1 bytes early".
    EXPECT_TRUE(bridge::pread_exact(fd->get(), tail.data(), 7, bytes.size() - 7));
    auto past = bridge::pread_exact(fd->get(), tail.data(), 8, bytes.size() - 7);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().message, "the file ended 1 bytes early");
    // An invalid descriptor fails the read instead of returning data.
    auto bad = bridge::pread_exact(-1, tail.data(), 1);
    EXPECT_FALSE(bad);
}

TEST(Descriptors, AReadCarriesNoDescriptor) {
    // Neither a null list nor an empty one counts as carrying a descriptor. A single descriptor is
    // refused.
    EXPECT_TRUE(bridge::check_read_has_no_descriptor(nullptr));
    EXPECT_TRUE(bridge::check_read_has_no_descriptor(list_of({}).get()));
    std::vector<UniqueFd> one;
    one.push_back(memfd_of("x", sealed));
    EXPECT_FALSE(bridge::check_read_has_no_descriptor(list_of(std::move(one)).get()));
}

}  // namespace
}  // namespace kivo::platform
