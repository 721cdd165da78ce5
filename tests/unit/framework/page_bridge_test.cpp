// What the page bridge decides without a display: which frame URIs the web process gives a
// native object and which the window takes for the application, and how an answer of bytes
// reaches each kind of transport.
#include <gtest/gtest.h>

#include "framework/caller_origin.hpp"
#include "framework/app.hpp"
#include "framework/invoke.hpp"
#include "platform/gtk/bridge/wire.hpp"

namespace kivo::framework {
namespace {

TEST(PageBridgeOrigin, AFrameGetsTheBridgeOnlyWhereTheWindowTakesItsCallsAsTheApplications) {
    struct Case {
        const char* frame_uri;
        bool native_object;  // the web process gives the frame its native object
        bool local;          // the window treats a call from the frame as the application's
    };
    const Case cases[] = {
        {"kivo://localhost/hub/index.html", true, true},
        {"kivo://localhost/", true, true},
        {"kivo://localhost", true, true},
        {"kivo://localhost.evil/hub/index.html", false, false},
        {"kivo://localhos/", false, false},
        {"kivo://other/", false, false},
        {"http://127.0.0.1:8000/index.html", false, false},
        {"asset://localhost/%2Fetc%2Fpasswd", false, false},
        {"about:blank", false, false},
        {"about:srcdoc", false, false},
        {"data:text/html,<p>x</p>", false, false},
        {"", false, false},
        // A blob document of the application gets no native object; were a function kept from
        // an older document of its frame to call, the window would take it as the
        // application's, as it took the same document's requests before.
        {"blob:kivo://localhost/4b1e9c2a", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::bridge::is_app_origin_uri(c.frame_uri, app_origin), c.native_object) << c.frame_uri;
        EXPECT_EQ(origin_of_url(c.frame_uri) == app_origin, c.local) << c.frame_uri;
    }
}

TEST(PageBridgeAnswers, TheChannelsOwnErrorsReachThePageAsJsonStrings) {
    for (std::string text : {std::string("plain"), std::string("a \"quoted\" \\ path"),
                             std::string("tab\tnew\nline\x01\x1f"), std::string("é € 😀"), std::string()}) {
        std::string quoted = platform::bridge::json_quoted(text);
        nlohmann::json parsed = nlohmann::json::parse(quoted, nullptr, false);
        ASSERT_TRUE(parsed.is_string()) << quoted;
        EXPECT_EQ(parsed.get<std::string>(), text);
    }
}

TEST(PageBridgeAnswers, BytesReachEachTransportInItsOwnForm) {
    struct Seen {
        bool ok = false;
        std::string text;
        InvokeBody body;
    };
    // A transport of JSON text: bytes come as an array of numbers, as they did before.
    Seen text;
    Responder(Responder::Sink([&](bool ok, std::string t) { text = {ok, std::move(t), {}}; }))
        .resolve_bytes(std::string("\x00\x7f\x80\xff", 4));
    EXPECT_TRUE(text.ok);
    EXPECT_EQ(text.text, "[0,127,128,255]");
    Responder(Responder::Sink([&](bool ok, std::string t) { text = {ok, std::move(t), {}}; })).resolve_bytes("");
    EXPECT_EQ(text.text, "[]");

    // A transport of bytes gets them as they are, and JSON answers as JSON text.
    Seen bytes;
    auto sink = [&](bool ok, InvokeBody b) { bytes = {ok, {}, std::move(b)}; };
    Responder(Responder::AnswerSink(sink)).resolve_bytes(std::string("\x00\x01", 2));
    EXPECT_TRUE(bytes.ok);
    EXPECT_TRUE(bytes.body.is_bytes());
    EXPECT_EQ(bytes.body.data, std::string("\x00\x01", 2));
    Responder(Responder::AnswerSink(sink)).reject("no");
    EXPECT_FALSE(bytes.ok);
    EXPECT_FALSE(bytes.body.is_bytes());
    EXPECT_EQ(bytes.body.data, "\"no\"");
    {
        Responder dropped{Responder::AnswerSink(sink)};
    }
    EXPECT_FALSE(bytes.ok);
    EXPECT_EQ(bytes.body.data, "\"the call was dropped without an answer\"");
}

}  // namespace
}  // namespace kivo::framework
