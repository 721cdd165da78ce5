// The page bridge's messages as both ends write and read them: each reads back as it was
// written, and each decoder refuses every other shape (what a compromised web process, or a
// window of another build, could send) with the text the page or the media element hears.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "variant_holder.hpp"
#include "platform/gtk/bridge/wire.hpp"

namespace kivo::platform::bridge {
namespace {

using framework::UniqueFd;

using test_support::Variant;

// Each memory file's own descriptor closes at the end of its iteration, leaving only the list's
// duplicate. A count of 0 gives an empty list, not null.
GObjectPtr<GUnixFDList> list_of(int count) {
    GObjectPtr<GUnixFDList> list = adopt(g_unix_fd_list_new());
    for (int i = 0; i < count; ++i) {
        UniqueFd fd(::memfd_create("test", MFD_CLOEXEC));
        EXPECT_GE(g_unix_fd_list_append(list.get(), fd.get(), nullptr), 0);  // duplicates it
    }
    return list;
}

TEST(Wire, EveryMessageReadsBackAsItWasWritten) {
    {
        // The text has non-ASCII characters and the origin is the string "null", so both must
        // survive unchanged.
        Variant p(encode(InvokeCall{.name = "fs|read_file",
                                    .frame_uri = "kivo://localhost/hub/index.html",
                                    .origin = "null",
                                    .top_origin = "kivo://localhost",
                                    .bytes = true,
                                    .text = "{\"path\":\"/tmp/é\"}"}));
        auto c = decode_invoke_call(p.v);
        ASSERT_TRUE(c);
        EXPECT_STREQ(c->name, "fs|read_file");
        EXPECT_STREQ(c->frame_uri, "kivo://localhost/hub/index.html");
        EXPECT_STREQ(c->origin, "null");
        EXPECT_STREQ(c->top_origin, "kivo://localhost");
        EXPECT_TRUE(c->bytes);
        EXPECT_STREQ(c->text, "{\"path\":\"/tmp/é\"}");
    }
    for (bool ok : {true, false}) {
        // The bytes flag is set opposite to ok, so a decoder that swapped the two booleans would
        // fail one of the two rounds.
        Variant p(encode(InvokeReply{.ok = ok, .bytes = !ok, .text = ok ? "[1,2]" : ""}));
        auto r = decode_invoke_reply(p.v);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->ok, ok);
        EXPECT_EQ(r->bytes, !ok);
        EXPECT_STREQ(r->text, ok ? "[1,2]" : "");
    }
    {
        Variant p(encode(ReadCall{.url = "asset://localhost/%2Fdata%2Fa.bin",
                                  .frame_uri = "kivo://localhost/",
                                  .origin = "kivo://localhost",
                                  .top_origin = "kivo://localhost",
                                  .has_range = true,
                                  .range = "bytes=0-99"}));
        // A read is decoded with no descriptor list, since it must carry none.
        auto c = decode_read_call(p.v, nullptr);
        ASSERT_TRUE(c);
        EXPECT_STREQ(c->url, "asset://localhost/%2Fdata%2Fa.bin");
        EXPECT_STREQ(c->frame_uri, "kivo://localhost/");
        EXPECT_STREQ(c->origin, "kivo://localhost");
        EXPECT_STREQ(c->top_origin, "kivo://localhost");
        EXPECT_TRUE(c->has_range);
        EXPECT_STREQ(c->range, "bytes=0-99");
    }
    {
        // Offsets and lengths past 4 GiB: a file's body may start and run beyond 32 bits.
        const std::uint64_t offset = (std::uint64_t{5} << 32) + 7, length = (std::uint64_t{6} << 32) + 9;
        // The offset is 5·2³²+7 = 21474836487 and the length 6·2³²+9 = 25769803785. Both would
        // lose their high bits if either end used 32 bits.
        Variant p(encode(ReadReply{.status = 206,
                                   .text = "Partial Content",
                                   .type = "video/mp4",
                                   .headers = "[[\"Content-Length\",\"9\"]]",
                                   .offset = offset,
                                   .length = length}));
        auto r = decode_read_reply(p.v);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 206u);
        EXPECT_STREQ(r->text, "Partial Content");
        EXPECT_STREQ(r->type, "video/mp4");
        EXPECT_STREQ(r->headers, "[[\"Content-Length\",\"9\"]]");
        EXPECT_EQ(r->offset, offset);
        EXPECT_EQ(r->length, length);
    }
    {
        // A refusal says only why; the rest is what an empty answer holds.
        Variant p(encode(ReadReply{.status = 0, .text = "not a URL the page bridge reads: x"}));
        auto r = decode_read_reply(p.v);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 0u);
        EXPECT_STREQ(r->text, "not a URL the page bridge reads: x");
        EXPECT_STREQ(r->type, "");
        // An empty headers value decodes as the JSON empty list "[]", not as an empty string.
        EXPECT_STREQ(r->headers, "[]");
        EXPECT_EQ(r->length, 0u);
    }
    {
        Variant p(encode(MediaRead{"kivo://localhost/clip.webm"}));
        auto m = decode_media_read(p.v, nullptr);
        ASSERT_TRUE(m);
        EXPECT_STREQ(m->url, "kivo://localhost/clip.webm");
    }
    {
        Variant p(encode_init_data("kivo://localhost"));
        // The init data decodes straight to the origin string, or to null when it cannot.
        EXPECT_STREQ(decode_init_data(p.v), "kivo://localhost");
    }
}

TEST(Wire, EachDecoderRefusesEveryOtherShapeWithItsOwnText) {
    using Decoder = std::function<std::string(GVariant*, GUnixFDList*)>;
    // An empty string stands for success, so every case below, each expecting a message, asserts a
    // refusal.
    auto error_of = [](const auto& result) { return result ? std::string() : result.error().message; };
    const Decoder invoke_call = [&](GVariant* p, GUnixFDList*) { return error_of(decode_invoke_call(p)); };
    const Decoder invoke_reply = [&](GVariant* p, GUnixFDList*) { return error_of(decode_invoke_reply(p)); };
    const Decoder read_call = [&](GVariant* p, GUnixFDList* f) { return error_of(decode_read_call(p, f)); };
    const Decoder read_reply = [&](GVariant* p, GUnixFDList*) { return error_of(decode_read_reply(p)); };
    const Decoder media_read = [&](GVariant* p, GUnixFDList* f) { return error_of(decode_media_read(p, f)); };
    const std::string call = "the call has the wrong shape", read = "the read has the wrong shape",
                      media = "the media read has the wrong shape", answer = "the window's answer has the wrong shape";
    // Each call builds a fresh floating value, because each case's Variant sinks and frees its
    // own.
    auto read_params = [] { return encode(ReadCall{.url = "kivo://localhost/a"}); };
    auto media_params = [] { return encode(MediaRead{"kivo://localhost/a"}); };
    struct Case {
        const char* what;
        const Decoder* decoder;
        GVariant* params;
        int descriptors;
        std::string error;
    };
    // The last case expects the read's text rather than the media read's for a media read carrying
    // a descriptor.
    const Case cases[] = {
        {"a call without parameters", &invoke_call, nullptr, 0, call},
        {"a call in the shape before origins were sent", &invoke_call,
         g_variant_new("(ssbs)", "n", "kivo://localhost/", FALSE, ""), 0, call},
        {"a media read for a call", &invoke_call, media_params(), 0, call},
        {"a reply without parameters", &invoke_reply, nullptr, 0, answer},
        {"a read's reply for a command's", &invoke_reply, encode(ReadReply{}), 0, answer},
        {"a reply with the flags as numbers", &invoke_reply, g_variant_new("(uus)", 1u, 0u, ""), 0, answer},
        {"a read without parameters", &read_call, nullptr, 0, read},
        {"a read with one more member", &read_call, g_variant_new("(ssssbsu)", "u", "f", "o", "t", FALSE, "", 1u), 0,
         read},
        {"a read with a descriptor", &read_call, read_params(), 1, read},
        {"a read's reply without parameters", &read_reply, nullptr, 0, answer},
        {"a command's reply for a read's", &read_reply, encode(InvokeReply{}), 0, answer},
        {"a read's reply with a 32-bit length", &read_reply, g_variant_new("(usssuu)", 200u, "", "", "[]", 0u, 0u), 0,
         answer},
        {"a media read without parameters", &media_read, nullptr, 0, media},
        {"a read for a media read", &media_read, read_params(), 0, media},
        {"a media read with a number for its URL", &media_read, g_variant_new("(u)", 1u), 0, media},
        {"a media read with a descriptor", &media_read, media_params(), 1, read},
    };
    for (const Case& c : cases) {
        Variant p(c.params);
        // Cases with no descriptors still pass an empty list, not null.
        GObjectPtr<GUnixFDList> fds = list_of(c.descriptors);
        EXPECT_EQ((*c.decoder)(p.v, fds.get()), c.error) << c.what;
    }
    // Initialisation data without the origin leaves the bridge off rather than guessing one.
    Variant no_origin(g_variant_new_parsed("@a{sv} {'app-origin': <1>}"));
    Variant not_a_dict(g_variant_new_string("kivo://localhost"));
    EXPECT_EQ(decode_init_data(no_origin.v), nullptr);
    EXPECT_EQ(decode_init_data(not_a_dict.v), nullptr);
    EXPECT_EQ(decode_init_data(nullptr), nullptr);
}

TEST(Wire, AReadReplysBodyIsItsOneDescriptorWhenItSaysItHasBytes) {
    struct Case {
        const char* what;
        std::uint64_t length;
        int descriptors;
        bool body;
        std::string error;
    };
    const Case cases[] = {
        {"no bytes, no descriptor", 0, 0, false, ""},
        {"bytes in their descriptor", 10, 1, true, ""},
        {"bytes without their descriptor", 10, 0, false, "the answer came without its body"},
        {"bytes with two descriptors", 10, 2, false, "the message carries 2 descriptors, not one"},
    };
    for (const Case& c : cases) {
        GObjectPtr<GUnixFDList> fds = list_of(c.descriptors);
        // A reply of length zero needs no descriptor and gives an empty body. Any nonzero length
        // needs exactly one descriptor.
        auto body = read_reply_body(ReadReply{.status = 200, .length = c.length}, fds.get());
        ASSERT_EQ(body.has_value(), c.error.empty()) << c.what;
        if (body) {
            // The body converts to true only when a descriptor was handed back.
            EXPECT_EQ(static_cast<bool>(*body), c.body) << c.what;
        } else {
            EXPECT_EQ(body.error().message, c.error) << c.what;
        }
    }
    // A null list is refused like an empty one when the reply claims a length of 1.
    EXPECT_EQ(read_reply_body(ReadReply{.status = 200, .length = 1}, nullptr).error().message,
              "the answer came without its body");
}

TEST(Wire, OnlyTextAMessageCanHoldTravelsInline) {
    struct Case {
        std::string text;
        bool inline_text;
    };
    const Case cases[] = {
        {"{\"a\":\"é\"}", true},
        {std::string(inline_limit, 'x'), true},
        {std::string(inline_limit + 1, 'x'), false},
        {"\"\xff\xfe\"", false},                  // not UTF-8
        {std::string("\"a\0b\"", 5), false},  // a message's string ends at a NUL
    };
    // The failure message prints the text's size, since the texts at the limit are too long to
    // print usefully.
    for (const Case& c : cases) EXPECT_EQ(travels_inline(c.text), c.inline_text) << c.text.size();
}

}  // namespace
}  // namespace kivo::platform::bridge
