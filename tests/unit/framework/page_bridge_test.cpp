// What the page bridge decides without a display: at which frame URIs the web process may give a
// document a native object (the document's own origin decides the rest, read in the web
// process), which URLs are of the application origin, and how an answer of bytes reaches each
// kind of transport.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "fake_platform.hpp"
#include "framework/access/caller_origin.hpp"
#include "framework/ext/fs.hpp"
#include "framework/runtime/app.hpp"
#include "framework/commands/invoke.hpp"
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
        // A blob document of the application gets no native object, though its URL is of the
        // application origin.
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

// fs|read_file answers a file's bytes as bytes: a transport that carries bytes gets them
// unchanged, whatever they hold.
TEST(PageBridgeAnswers, ReadFileAnswersTheFileAsBytes) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kivo-read-file-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string all_bytes = [] {
        std::string b;
        for (int i = 0; i < 256 * 300; ++i) b += static_cast<char>(i % 256);
        return b;
    }();
    std::ofstream(dir / "all.bin", std::ios::binary) << all_bytes;
    std::ofstream(dir / "empty.bin", std::ios::binary);

    Context ctx;
    ctx.config.identifier = "app.kivo.test";
    WindowConfig main;
    ctx.config.app.windows.push_back(main);
    Grant grant;
    grant.context = Grant::Context::Local;
    grant.windows.push_back(*GlobPattern::compile("main"));
    ctx.capabilities.resolved.allowed[CommandKey{"fs", "read_file"}].push_back(grant);
    ctx.capabilities.resolved.global_scopes["fs"].allow.push_back({{"path", (dir / "**").string()}});
    AppBuilder builder;
    builder.plugin(ext::make_fs_extension());
    auto running = test::run_over_fake(builder, std::move(ctx));
    ASSERT_TRUE(running) << running.error().message;

    struct Case {
        std::string file;
        bool ok;
        InvokeBody answer;
    };
    const Case cases[] = {
        {"all.bin", true, InvokeBody::bytes(all_bytes)},
        {"empty.bin", true, InvokeBody::bytes("")},
        {"missing.bin", false, InvokeBody::json("\"No such file or directory (os error 2)\"")},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        InvokeBody got = InvokeBody::json("<no answer>");
        PlatformHost::IpcRequest req;
        req.name = "fs|read_file";
        req.body = InvokeBody::json(nlohmann::json{{"path", (dir / c.file).string()}}.dump());
        req.origin = std::string(app_origin);
        req.window_label = req.webview_label = "main";
        running->app->on_ipc(std::move(req), Responder(Responder::AnswerSink([&](bool o, InvokeBody b) {
                                                 ok = o;
                                                 got = std::move(b);
                                             })));
        EXPECT_EQ(ok, c.ok) << c.file;
        EXPECT_EQ(got.kind, c.answer.kind) << c.file;
        EXPECT_TRUE(got.data == c.answer.data) << c.file << ": " << got.data.size() << " bytes";
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kivo::framework
