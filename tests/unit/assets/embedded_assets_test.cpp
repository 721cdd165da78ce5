/*
 * Tests the embedded asset table. Each fixture file is stored as a Brotli stream that must decode
 * to its exact bytes, keys match only byte for byte, and the CSP hashes cover every script.
 * stream_window_bits reads the window a stored stream declares. OneRowTable builds a table by hand
 * to show that a stream failing to decode to its recorded length is absent.
 */
#include "context/embedded_assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "context/asset_index.hpp"
#include "context/asset_script_hash.hpp"
#include "fixture.hpp"

namespace kivo::context {
namespace {

using test::fixture_bytes;
using test::fixture_keys;

// The window size a Brotli stream declares in its first bits (RFC 7932, 9.1).
int stream_window_bits(std::span<const std::uint8_t> s) {
    // The first four bytes are read as one little-endian word, since Brotli takes its header bits
    // from the lowest bit up.
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(s.size(), 4); ++i) bits |= std::uint32_t{s[i]} << (8 * i);
    // Worked: a first byte 0x0B has bit 0 set and bits 1-3 equal to 5, so the window is 17 + 5 =
    // 22. A clear bit 0 means 16, and three zero bits move on to the next three.
    if ((bits & 1) == 0) return 16;
    const std::uint32_t n = (bits >> 1) & 7;
    if (n != 0) return static_cast<int>(17 + n);
    const std::uint32_t m = (bits >> 4) & 7;
    if (m == 1) return 99;  // large-window stream, not RFC 7932
    return m == 0 ? 17 : static_cast<int>(8 + m);
}

TEST(EmbeddedAssets, EveryFixtureFileComesBackByteForByte) {
    const EmbeddedAssets assets = embedded_assets();
    const auto keys = fixture_keys();
    // Equal counts mean the table holds no key beyond the fixture files.
    ASSERT_EQ(assets.size(), keys.size());
    for (const std::string& key : keys) {
        const auto bytes = assets.get(key);
        ASSERT_TRUE(bytes.has_value()) << key;
        EXPECT_EQ(*bytes, fixture_bytes(key)) << key;
        const auto stored = assets.find(key);
        ASSERT_TRUE(stored.has_value()) << key;
        // A large-window stream returns 99 and always fails this bound.
        EXPECT_LE(stream_window_bits(stored->stream), 22) << key;
    }
}

TEST(EmbeddedAssets, KeysMatchOnlyByteForByte) {
    const EmbeddedAssets assets = embedded_assets();
    for (const char* key : {"/INDEX.HTML", "/Hub/index.html", "index.html", "/index.html/", "/index.htm",
                            "/index.html ", "//index.html", "/hub", "/", "", "/../index.html"}) {
        EXPECT_FALSE(assets.get(key).has_value()) << key;
    }
    // The view's length of 12 includes a trailing NUL, so a lookup that stopped at the NUL would
    // wrongly find /index.html.
    EXPECT_FALSE(assets.get(std::string_view("/index.html\0", 12)).has_value());
}

TEST(EmbeddedAssets, ScriptHashesCoverEveryScriptAndPagesAddNone) {
    const EmbeddedAssets assets = embedded_assets();
    std::vector<std::string> expected;
    for (const std::string& key : fixture_keys()) {
        if (key.ends_with(".js") || key.ends_with(".mjs")) expected.push_back(script_hash_source(fixture_bytes(key)));
    }
    ASSERT_EQ(expected.size(), 4u);
    std::vector<std::string> global;
    for (const auto& h : assets.csp_hashes("/hub/index.html")) {
        EXPECT_EQ(h.kind, framework::ScriptHash::Kind::Script);
        global.push_back(h.value);
    }
    std::sort(expected.begin(), expected.end());
    std::sort(global.begin(), global.end());
    EXPECT_EQ(global, expected);
    // /index.html gets exactly as many hashes as there are scripts, so a page adds none of its
    // own.
    EXPECT_EQ(assets.csp_hashes("/index.html").size(), expected.size());
}

TEST(ScriptHash, CrLfScriptHashesAsItsLfForm) {
    // The fixture holds one script in both line-end forms.
    const auto crlf = fixture_bytes("/assets/app-crlf.js");
    const auto lf = fixture_bytes("/assets/app.js");
    ASSERT_NE(crlf, lf);
    EXPECT_EQ(script_hash_source(crlf), script_hash_source(lf));

    auto bytes = [](std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    // SHA-256("abc"), standard Base64 with padding.
    EXPECT_EQ(script_hash_source(bytes("abc")), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    EXPECT_EQ(script_hash_source(bytes("a\r\nb")), script_hash_source(bytes("a\nb")));
    // Only the pair counts: a lone CR stays, and "\r\r\n" keeps its first CR.
    EXPECT_NE(script_hash_source(bytes("a\rb")), script_hash_source(bytes("ab")));
    EXPECT_NE(script_hash_source(bytes("a\r\r\nb")), script_hash_source(bytes("a\nb")));
}

TEST(AssetIndex, SipHashRoundsMatchThePublishedVectors) {
    // The reference SipHash-2-4 vectors (key 00..0f, message 00..len-1) check the round and
    // finalisation code that the 1-3 variant of the index shares.
    const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
    std::string msg;
    // Fifteen bytes fill one 8-byte block and leave a 7-byte tail, so both the block and the tail
    // paths run.
    for (int i = 0; i < 15; ++i) msg += static_cast<char>(i);
    EXPECT_EQ(siphash64("", k0, k1, 2, 4), 0x726fdb47dd0e0e31ULL);
    EXPECT_EQ(siphash64(msg, k0, k1, 2, 4), 0xa129ca6149be45e5ULL);
}

std::vector<std::uint8_t> brotli_of(std::string_view text) {
    // The buffer is the encoder's worst-case bound plus slack. size goes in as capacity and comes
    // back as the stream's length, hence the resize.
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

// A one-row table: with one bucket and one row every key probes row 0.
struct OneRowTable {
    std::vector<std::uint8_t> blob;
    AssetRow row;
    std::uint32_t displacements[2] = {0, 0};
    EmbeddedAssets assets() const {
        AssetTable t;
        t.blob = blob;
        t.rows = std::span(&row, 1);
        t.index = AssetIndex{1, 2, displacements, 1};
        return EmbeddedAssets(t);
    }
};

// Each case stores the same text under /index.html with a different stream or recorded unpacked
// size. get must return the text only when the stream decodes to exactly that size, so a cut
// stream, undecodable bytes, or one byte more or less all read as absent.
TEST(EmbeddedAssets, AStreamThatDoesNotDecodeToItsLengthIsAbsent) {
    const std::string text = "<!DOCTYPE html><p>hello</p>";
    const auto good = brotli_of(text);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> stream;
        std::uint64_t unpacked;
        bool present;
    };
    std::vector<std::uint8_t> truncated(good.begin(), good.end() - 2);
    std::vector<std::uint8_t> garbage = {0xff, 0xfe, 0x00, 0x13, 0x37};
    const Case cases[] = {
        {"intact", good, text.size(), true},
        {"truncated", truncated, text.size(), false},
        {"garbage", garbage, text.size(), false},
        {"longer than stored", good, text.size() - 1, false},
        {"shorter than stored", good, text.size() + 1, false},
    };
    for (const Case& c : cases) {
        OneRowTable table{c.stream, AssetRow{"/index.html", 0, c.stream.size(), c.unpacked}};
        const auto bytes = table.assets().get("/index.html");
        EXPECT_EQ(bytes.has_value(), c.present) << c.name;
        if (c.present && bytes) {
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), text);
        }
        // Every key probes row 0 here, so /other.html being absent shows the row's own key is
        // still compared.
        EXPECT_FALSE(table.assets().get("/other.html").has_value()) << c.name;
    }
    // A row that reaches past the blob is absent, not read out of bounds.
    OneRowTable past{good, AssetRow{"/index.html", 1, good.size(), text.size()}};
    // Offset 1 plus the full stream length ends one byte past the blob.
    EXPECT_FALSE(past.assets().get("/index.html").has_value());
}

}  // namespace
}  // namespace kivo::context
