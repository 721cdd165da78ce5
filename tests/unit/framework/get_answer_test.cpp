// What a GET of an asset URL or an application-origin URL is answered with: the decisions both
// schemes and the page bridge send as they are.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/answers/app_scheme.hpp"
#include "framework/answers/asset_answer.hpp"
#include "framework/storage/file_io.hpp"
#include "framework/answers/asset_protocol.hpp"

namespace kivo::framework {
namespace {

namespace fs = std::filesystem;
// The application origin the answers are checked against; kHub is the default caller's page and
// window.
constexpr std::string_view kOrigin = "kivo://localhost";
constexpr std::string_view kHub = "kivo://localhost/hub/index.html";

// Every byte except letters, digits and -_.!~*'() becomes %XX, the set encodeURIComponent keeps,
// so "/a b" becomes "%2Fa%20b". In the default C locale, each byte of a non-ASCII character such
// as ä is escaped on its own.
std::string asset_url(const std::string& path) {
    std::string out(asset_url_prefix);
    const char* hex = "0123456789ABCDEF";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' ||
            c == '(' || c == ')') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high nibble comes first, in uppercase: a space, 0x20, gives "%20".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string body_text(const GetAnswer& a) {
    // std::get throws bad_variant_access if the body is not an in-memory byte vector, such as a
    // file slice.
    const auto& bytes = std::get<std::vector<std::uint8_t>>(a.body);
    return std::string(bytes.begin(), bytes.end());
}

// The bytes a file slice names, read at its offset.
std::string slice_bytes(const FileSlice& slice) {
    std::string out(slice.length, '\0');
    // pread leaves the descriptor's offset where it was, so the later lseek check of a to_end
    // slice still sees its start. A failed read (-1) gives an empty string, and a short read is
    // trimmed.
    const ssize_t n = ::pread(slice.fd.get(), out.data(), out.size(), static_cast<off_t>(slice.offset));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// The exact headers of a served file, in order. Content-Range, when given, sits just before
// Content-Type, because HeaderList equality depends on order.
HeaderList file_headers(std::string_view type, std::optional<std::string> range = std::nullopt) {
    HeaderList h = {{"Access-Control-Allow-Origin", "kivo://localhost"},
                    {"Access-Control-Expose-Headers", "Content-Range, Accept-Ranges"},
                    {"Accept-Ranges", "bytes"}};
    if (range) h.emplace_back("Content-Range", *range);
    h.emplace_back("Content-Type", std::string(type));
    return h;
}

class AssetAnswer : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp and TearDown run for each test, so reusing one root per process id is fine.
        root = fs::temp_directory_path() / ("kivo-asset-answer-" + std::to_string(::getpid()));
        fs::create_directories(root / "inside");
        // The space and the ä check that percent-escaped names are decoded back to the real path.
        media = (root / "inside" / "clip with spaces ä.mp4").string();
        // An MP4 box header: typed by its content, whatever its name.
        content = std::string("\0\0\0\x18" "ftypmp42", 12);
        // The filler changes with position, so a slice read from the wrong offset does not compare
        // equal.
        for (int i = 0; i < 1000; ++i) content += static_cast<char>((i * 7) & 0xFF);
        std::ofstream(media, std::ios::binary) << content;
        std::ofstream(root / "inside" / "notes.txt") << "plain words";
        std::ofstream(root / "outside.txt") << "not in scope";
        // Larger than the bounded-range cut without taking the room: a sparse file.
        big = (root / "inside" / "big.bin").string();
        // ftruncate grows the empty file to kBig with holes, which read back as zeros and take no
        // disk blocks.
        UniqueFd fd(::open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644));
        ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(kBig)), 0);
    }
    void TearDown() override { fs::remove_all(root); }

    // AssetCaller holds, in order, the Origin, the Referer and the URL of the window's page. The
    // scope check only lets through absolute paths whose parent is exactly root/inside.
    GetAnswer get(const std::string& url, std::optional<std::string_view> range = std::nullopt,
                  AssetCaller caller = {std::nullopt, std::string(kHub), std::string(kHub)}) {
        AssetGet g{url, range, std::move(caller)};
        const fs::path scope = root / "inside";
        return answer_asset_get(g, kOrigin, [&](const fs::path& p) {
            return p.is_absolute() && p.parent_path() == scope;
        });
    }

    // 16 MiB plus 4096, that is 16,781,312 bytes, just past the cut.
    static constexpr std::uint64_t kBig = (16u << 20) + 4096;
    fs::path root;
    std::string media, big, content;
};

// end is exclusive. "bytes=-16" asks for the last 16 bytes, 996 to 1011, and an end beyond the
// file is clamped to 1011. A reversed range, another unit or several ranges get the whole file
// with 200.
TEST_F(AssetAnswer, WholeFilesAndRanges) {
    const std::uint64_t size = content.size();
    struct Case {
        std::optional<std::string_view> range;
        int status;
        std::uint64_t start, end;
        std::optional<std::string> content_range;
    };
    const Case cases[] = {
        {std::nullopt, 200, 0, size, std::nullopt},
        {"bytes=100-199", 206, 100, 200, "bytes 100-199/1012"},
        {"bytes=1000-", 206, 1000, size, "bytes 1000-1011/1012"},
        {"bytes=-16", 206, size - 16, size, "bytes 996-1011/1012"},
        {"bytes=0-", 206, 0, size, "bytes 0-1011/1012"},
        {"bytes=1000-999999", 206, 1000, size, "bytes 1000-1011/1012"},
        // Not understood, or several ranges: the whole file.
        {"bytes=5-1", 200, 0, size, std::nullopt},
        {"items=0-1", 200, 0, size, std::nullopt},
        {"bytes=0-1,5-6", 200, 0, size, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range ? std::string(*c.range) : "no range");
        const GetAnswer a = get(asset_url(media), c.range);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.content_type, "video/mp4");
        EXPECT_EQ(a.headers, file_headers("video/mp4", c.content_range));
        const auto& slice = std::get<FileSlice>(a.body);
        EXPECT_EQ(slice.offset, c.start);
        EXPECT_EQ(slice.length, c.end - c.start);
        EXPECT_EQ(a.body_length(), c.end - c.start);
        EXPECT_EQ(slice_bytes(slice), content.substr(c.start, c.end - c.start));
        // A slice to the end may be streamed with plain reads: the descriptor stands at its start.
        EXPECT_EQ(slice.to_end, c.end == size);
        if (slice.to_end) {
            EXPECT_EQ(::lseek(slice.fd.get(), 0, SEEK_CUR), static_cast<off_t>(c.start));
        }
    }
}

TEST_F(AssetAnswer, ARangePastTheEndIsNotSatisfiable) {
    for (std::string_view range : {"bytes=1012-", "bytes=5000-6000", "bytes=-0"}) {
        const GetAnswer a = get(asset_url(media), range);
        EXPECT_EQ(a.status, 416) << range;
        EXPECT_EQ(a.content_type, "text/plain");
        EXPECT_EQ(a.headers, file_headers("text/plain", "bytes */1012")) << range;
        EXPECT_EQ(a.body_length(), 0u);
        EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(a.body));
    }
}

// An end past the file makes the range open, so it streams kBig - 10 bytes. An end inside the file
// at kBig - 2 is cut to 16,777,216 bytes, giving "bytes 10-16777225/16781312". Exactly 16 MiB from
// 0 is not cut, and open ranges and whole files never are. The zero-filled file with no known
// extension is typed application/octet-stream.
TEST_F(AssetAnswer, BoundedRangesAreCutAt16MiBOpenOnesAreNot) {
    const std::uint64_t cut = 16u << 20;
    GetAnswer bounded = get(asset_url(big), "bytes=10-999999999");
    ASSERT_EQ(bounded.status, 206);
    // Running past the end, the range is open in effect: streamed, not cut.
    EXPECT_EQ(bounded.body_length(), kBig - 10);
    EXPECT_TRUE(std::get<FileSlice>(bounded.body).to_end);

    bounded = get(asset_url(big), "bytes=10-" + std::to_string(kBig - 2));
    ASSERT_EQ(bounded.status, 206);
    EXPECT_EQ(bounded.body_length(), cut);
    EXPECT_FALSE(std::get<FileSlice>(bounded.body).to_end);
    EXPECT_EQ(bounded.headers, file_headers("application/octet-stream", "bytes 10-" + std::to_string(10 + cut - 1) + "/" +
                                                              std::to_string(kBig)));

    const GetAnswer exact = get(asset_url(big), "bytes=0-" + std::to_string(cut - 1));
    EXPECT_EQ(exact.body_length(), cut);
    // Content-Type is always the last header in these lists.
    EXPECT_EQ(exact.headers.back(), (std::pair<std::string, std::string>{"Content-Type", "application/octet-stream"}));
    const GetAnswer open = get(asset_url(big), "bytes=1-");
    EXPECT_EQ(open.body_length(), kBig - 1);
    EXPECT_EQ(get(asset_url(big)).body_length(), kBig);
}

// Refusals based on the caller get 403 "forbidden" with no CORS header, so the page cannot read
// the reason. Refusals of the URL or the path carry Access-Control-Allow-Origin and a readable
// text: 400 for no path or a bad escape, 403 outside the scope or for a relative path, 404 for a
// missing file.
TEST_F(AssetAnswer, Refusals) {
    const std::string hub(kHub);
    const AssetCaller app_page{std::nullopt, hub, hub};
    struct Case {
        const char* what;
        std::string url;
        AssetCaller caller;
        int status;
        std::string text;
        bool cors;
    };
    const Case cases[] = {
        {"a fetch from another origin", asset_url(media), {"http://127.0.0.1:8000", std::nullopt, hub}, 403, "forbidden", false},
        {"a load from a page of another origin", asset_url(media), {std::nullopt, "https://example.com/x", hub}, 403, "forbidden", false},
        {"an opaque origin", asset_url(media), {"null", std::nullopt, hub}, 403, "forbidden", false},
        {"a window on another site", asset_url(media), {std::nullopt, std::nullopt, "https://example.com/"}, 403, "forbidden", false},
        {"a look-alike top page", asset_url(media), {std::nullopt, std::nullopt, "kivo://localhost.evil/"}, 403, "forbidden", false},
        {"no window", asset_url(media), {std::nullopt, hub, std::nullopt}, 403, "forbidden", false},
        {"no path", "asset://localhost/", app_page, 400, "asset URL without a path: \"asset://localhost/\"", true},
        {"a bad escape", "asset://localhost/%2Ftmp%zz", app_page, 400, "", true},
        {"outside the scope", asset_url((root / "outside.txt").string()), app_page, 403,
         "forbidden path: " + (root / "outside.txt").string(), true},
        {"a relative path", asset_url("relative/path.bin"), app_page, 403, "forbidden path: relative/path.bin", true},
        {"no such file", asset_url((root / "inside" / "missing.bin").string()), app_page, 404,
         "No such file or directory (os error 2)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GetAnswer a = get(c.url, std::nullopt, c.caller);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.content_type, "text/plain");
        // An empty text means the body is not compared, as with the bad escape.
        if (!c.text.empty()) {
            EXPECT_EQ(body_text(a), c.text);
        }
        HeaderList headers;
        if (c.cors) headers.emplace_back("Access-Control-Allow-Origin", "kivo://localhost");
        headers.emplace_back("Content-Type", "text/plain");
        EXPECT_EQ(a.headers, headers);
    }
    // The caller's own origin, by Origin or by its page, is served.
    EXPECT_EQ(get(asset_url(media), std::nullopt, {"kivo://localhost", std::nullopt, hub}).status, 200);
    // A request with neither Origin nor Referer is served when the window's page is the
    // application's.
    EXPECT_EQ(get(asset_url(media), std::nullopt, {std::nullopt, std::nullopt, hub}).status, 200);
}

TEST_F(AssetAnswer, AFolderIsNotAFile) {
    fs::create_directories(root / "inside" / "folder");
    const std::string folder = (root / "inside" / "folder").string();
    // A directory inside the scope gets 404 with "not a file:" and its path.
    const GetAnswer a = get(asset_url(folder));
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(body_text(a), "not a file: " + folder);
}

// Nor is a FIFO or a device, and neither is waited on: a FIFO with no writer would hold the
// answer (and the window) until one came.
TEST_F(AssetAnswer, AFifoOrADeviceIsNotAFileAndIsAnsweredAtOnce) {
    const fs::path fifo = root / "inside" / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // One that another program holds open at both ends.
    const fs::path held = root / "inside" / "held-fifo";
    ASSERT_EQ(::mkfifo(held.c_str(), 0644), 0);
    // The reader is opened first because a non-blocking open for writing fails while no reader
    // exists. Holding both ends means the FIFO would not block; the test checks it is still
    // refused.
    UniqueFd reader(::open(held.c_str(), O_RDONLY | O_NONBLOCK));
    UniqueFd writer(::open(held.c_str(), O_WRONLY | O_NONBLOCK));
    ASSERT_TRUE(writer);
    const fs::path device = root / "inside" / "zero";
    // The link's own path lies in the scope, so the 404 shows the file type is judged on what the
    // link points to.
    fs::create_symlink("/dev/zero", device);
    for (const fs::path& path : {fifo, held, device}) {
        const GetAnswer a = get(asset_url(path.string()));
        EXPECT_EQ(a.status, 404) << path;
        EXPECT_EQ(body_text(a), "not a file: " + path.string());
    }
}

// A bounded range is read into memory under a 206 that names its bytes: a file that shrank
// after the answer was planned fails the read instead of giving fewer bytes.
TEST_F(AssetAnswer, ARangeOfAFileThatShrankFailsItsRead) {
    struct Case {
        std::uint64_t size_after;  // the file's size when the bytes are read
        // The range plans 16 MiB from offset 10, so the read needs a file of at least 16 MiB + 10
        // bytes. At 16 MiB + 9 the last byte is gone and pread_all fails rather than returning
        // fewer bytes.
        bool whole;
    } cases[] = {{kBig, true}, {kBig - 1, true}, {(16u << 20) + 10, true}, {(16u << 20) + 9, false}, {100, false}, {0, false}};
    for (const Case& c : cases) {
        // Each case first restores the full size, so the answer is planned against the same file
        // before it shrinks.
        ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kBig)), 0);
        GetAnswer a = get(asset_url(big), "bytes=10-" + std::to_string(kBig - 2));
        ASSERT_EQ(a.status, 206);
        auto& slice = std::get<FileSlice>(a.body);
        ASSERT_FALSE(slice.to_end);
        ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(c.size_after)), 0);
        std::vector<std::uint8_t> bytes(slice.length);
        auto read = pread_all(slice.fd.get(), bytes, slice.offset);
        EXPECT_EQ(read.has_value(), c.whole) << c.size_after;
        if (!read) {
            EXPECT_EQ(read.error().message, "the file ended before the bytes asked for");
        }
    }
}

TEST_F(AssetAnswer, TypedFromTheDesktopsDatabase) {
    EXPECT_EQ(get(asset_url((root / "inside" / "notes.txt").string())).content_type, "text/plain");
    // A name the database does not know leaves it to the bytes; one it knows decides, so a
    // page's text under another name is not served as a page.
    const std::string unnamed = (root / "inside" / "picture").string();
    std::ofstream(unnamed, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "rest";
    EXPECT_EQ(get(asset_url(unnamed)).content_type, "image/png");
    const std::string disguised = (root / "inside" / "page.txt").string();
    std::ofstream(disguised) << "<!DOCTYPE html><html><body>x</body></html>";
    EXPECT_EQ(get(asset_url(disguised)).content_type, "text/plain");
    const std::string binary = (root / "inside" / "data.xyz123").string();
    std::ofstream(binary, std::ios::binary) << std::string("\0\x01\x02\xfe\xff\x80\x90", 7);
    EXPECT_EQ(get(asset_url(binary)).content_type, "application/octet-stream");
}

// A table in memory; `broken` names keys whose stream does not decode.
class MapAssets : public AssetProvider {
public:
    // std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, std::string, std::less<>> files;
    std::vector<std::string> broken;
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
        const auto it = files.find(key);
        if (it == files.end()) return std::nullopt;
        return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
    }
    // Keys listed in broken report a failed decode; all others go to the base class's decode_into.
    bool decode_into(std::string_view key, std::span<std::uint8_t> out) const override {
        for (const auto& b : broken) {
            if (b == key) return false;
        }
        return AssetProvider::decode_into(key, out);
    }
    std::vector<ScriptHash> csp_hashes(std::string_view) const override { return {}; }
};

// Lookups follow the table's fallbacks. "tools/" is served as tools/index.html, and "legacy" as
// legacy.html. A missing or broken key falls back to /index.html as text/html. The callback fills
// its buffer with 0xEE, so any byte the decoder did not write breaks the comparison.
TEST(AppGet, DecodesIntoTheCallersBufferWithTheTablesFallbacks) {
    MapAssets assets;
    assets.files = {{"/index.html", "<p>home</p>"},
                    {"/legacy.html", "<p>caf\xE9</p>"},
                    {"/engine.wasm", std::string("\0asm\1\0\0\0", 8)},
                    {"/tools/index.html", "<p>tools</p>"},
                    {"/broken", "x"}};
    assets.broken = {"/broken"};
    struct Case {
        const char* url;
        std::string body;
        const char* type;
        bool in_buffer;  // decoded into the caller's memory and sent from there
    };
    const Case cases[] = {
        {"kivo://localhost/engine.wasm", std::string("\0asm\1\0\0\0", 8), "application/wasm", true},
        {"kivo://localhost/tools/", "<p>tools</p>", "text/html", true},
        {"kivo://localhost/missing.js", "<p>home</p>", "text/html", true},
        // A stream that does not decode counts as absent.
        {"kivo://localhost/broken", "<p>home</p>", "text/html", true},
        // A page is sent as valid UTF-8: its lossy text, not the buffer.
        {"kivo://localhost/legacy", "<p>caf\xEF\xBF\xBD</p>", "text/html", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::vector<std::uint8_t> memory;
        int asked = 0;
        const GetAnswer a = answer_app_get(assets, c.url, kOrigin, [&](std::size_t size) {
            ++asked;
            memory.assign(size, 0xEE);
            return std::optional<std::span<std::uint8_t>>(memory);
        });
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.content_type, c.type);
        const HeaderList headers = {{"Access-Control-Allow-Origin", "kivo://localhost"}, {"Content-Type", c.type}};
        EXPECT_EQ(a.headers, headers);
        EXPECT_EQ(a.body_length(), c.body.size());
        if (c.in_buffer) {
            ASSERT_TRUE(std::holds_alternative<DecodedBody>(a.body));
            EXPECT_EQ(std::string(memory.begin(), memory.end()), c.body);
        } else {
            EXPECT_EQ(body_text(a), c.body);
        }
        // The same answer with its body in memory, as the scheme sends it.
        const SchemeAnswer whole = answer_app_request(assets, c.url, kOrigin);
        EXPECT_EQ(std::string(whole.body.begin(), whole.body.end()), c.body);
        EXPECT_EQ(whole.headers, headers);
    }
}

// The table has no /index.html, so a missing asset has nothing to fall back to and gets 500. The
// message shows the path decoded (%2D becomes "-"), with the leading slash, trailing slash and
// query removed. A buffer callback that returns nothing gets 500 even for an asset that exists.
TEST(AppGet, NoHomePageOrNoRoomIs500) {
    MapAssets assets;
    assets.files = {{"/hub/index.html", "<p>hub</p>"}};
    const BodyBuffer none = [](std::size_t) { return std::optional<std::span<std::uint8_t>>(); };
    const HeaderList headers = {{"Access-Control-Allow-Origin", "kivo://localhost"}, {"Content-Type", "text/plain"}};
    const GetAnswer missing = answer_app_get(assets, "kivo://localhost/tools/merge%2Dpdf/?x", kOrigin, none);
    EXPECT_EQ(missing.status, 500);
    EXPECT_EQ(body_text(missing), "asset not found: tools/merge-pdf");
    EXPECT_EQ(missing.headers, headers);
    const GetAnswer no_room = answer_app_get(assets, "kivo://localhost/hub/index.html", kOrigin, none);
    EXPECT_EQ(no_room.status, 500);
    EXPECT_EQ(body_text(no_room), "no room for the asset hub/index.html");
    EXPECT_EQ(no_room.headers, headers);
}

// A page on the answer's own origin sees every header. Another origin needs an
// Access-Control-Allow-Origin naming it, or no headers are seen at all. With a match, only
// Content-Type and the exposed Accept-Ranges and Content-Range remain, in their original order.
// Header names match in any case, and "*" (spaces trimmed) exposes everything, the CORS headers
// included.
TEST(HeadersSeenByPage, AsTheEngineFiltersThem) {
    const HeaderList file = file_headers("video/mp4", "bytes 0-1/9");
    struct Case {
        const char* what;
        HeaderList headers;
        std::string_view answer_origin, page_origin;
        std::optional<HeaderList> seen;
    };
    const HeaderList exposed = {{"Accept-Ranges", "bytes"}, {"Content-Range", "bytes 0-1/9"}, {"Content-Type", "video/mp4"}};
    const Case cases[] = {
        {"its own origin sees everything", file, "kivo://localhost", "kivo://localhost", file},
        {"another origin the safelisted and exposed ones", file, "asset://localhost", "kivo://localhost", exposed},
        {"a refusal without CORS fails the request", {{"Content-Type", "text/plain"}}, "asset://localhost",
         "kivo://localhost", std::nullopt},
        {"a CORS header for someone else too",
         {{"Access-Control-Allow-Origin", "kivo://localhost"}, {"Content-Type", "text/plain"}}, "asset://localhost",
         "http://127.0.0.1:8000", std::nullopt},
        {"names in any case, \"*\" exposes all",
         {{"access-control-allow-origin", "*"}, {"access-control-expose-headers", " * "}, {"X-Other", "1"}},
         "asset://localhost", "kivo://localhost",
         HeaderList{{"access-control-allow-origin", "*"}, {"access-control-expose-headers", " * "}, {"X-Other", "1"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(headers_seen_by_page(c.headers, c.answer_origin, c.page_origin), c.seen) << c.what;
}

}  // namespace
}  // namespace kivo::framework
