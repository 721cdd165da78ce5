/*
 * Checks how a local file gets its content type from its name and its opening bytes, and that the
 * separate rule for the application's own files stays apart. Each case wraps a string's bytes in a
 * span of uint8_t and compares the answer with the expected type. A name the database knows
 * decides the type even against a page's bytes. A name it does not know, or no extension at all,
 * leaves the choice to the bytes. The folder part of a path never counts.
 */
#include "framework/answers/local_content_type.hpp"

#include <gtest/gtest.h>

#include <string>

#include "framework/answers/content_type.hpp"

namespace kivo::framework {
namespace {

// Copies a view into a string. The views below are built with an explicit length, so embedded zero
// bytes are kept instead of ending the literal.
std::string bytes(std::string_view s) { return std::string(s); }

// The opening bytes of real files of each kind, as the tools that make them write them.
const std::string kWav = bytes(std::string_view("RIFF\x24\x08\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0", 28));
const std::string kMp3 = bytes(std::string_view("ID3\x04\0\0\0\0\0\x23TSSE\0\0\0\x0f\0\0\x03Lavf\xff\xfb\x90\x64\0", 30));
const std::string kEbmlWebm = bytes(std::string_view(
    "\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\xf7\x81\x01\x42\xf2\x81\x04\x42\xf3\x81\x08\x42\x82\x84webm"
    "\x42\x87\x81\x04\x42\x85\x81\x02\x18\x53\x80\x67", 40));
const std::string kEbmlMatroska = bytes(std::string_view(
    "\x1a\x45\xdf\xa3\xa3\x42\x86\x81\x01\x42\xf7\x81\x01\x42\xf2\x81\x04\x42\xf3\x81\x08\x42\x82\x88matroska"
    "\x42\x87\x81\x04\x42\x85\x81\x02\x18\x53\x80\x67", 44));
const std::string kMp4 = bytes(std::string_view("\0\0\0\x20" "ftypisom\0\0\x02\0isomiso2avc1mp41", 32));
const std::string kOgg = bytes(std::string_view(
    "OggS\0\x02\0\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\x5c\x9a\x31\x8e\x01\x1e\x01vorbis\0\0\0\0\x02\x44\xac\0\0", 44));
const std::string kFlac = bytes(std::string_view("fLaC\0\0\0\x22\x10\0\x10\0", 12));
const std::string kPng = bytes(std::string_view("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
const std::string kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"></svg>";
const std::string kHtml = "<!DOCTYPE html>\n<html><head><title>t</title></head><body>page</body></html>";
const std::string kPdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n";
const std::string kSrt = "1\n00:00:01,000 --> 00:00:02,500\nA line of speech\n";

// Produces 600 bytes from (i*151+17)%256, beginning 17, 168, 63. The cases expect these bytes to
// be typed application/octet-stream.
std::string unknown_binary() {
    std::string s;
    for (int i = 0; i < 600; ++i) s += static_cast<char>((i * 151 + 17) % 256);
    return s;
}

// One case: a path whose name may or may not carry meaning, the opening bytes, and the expected
// type.
struct LocalCase {
    const char* name;
    std::string head;
    const char* type;
};

TEST(LocalContentType, TypesEachKindByNameAndBytes) {
    const LocalCase cases[] = {
        {"/music/take 1.wav", kWav, "audio/x-wav"},
        {"/music/song.mp3", kMp3, "audio/mpeg"},
        {"/films/clip.webm", kEbmlWebm, "video/webm"},
        {"/films/clip.mkv", kEbmlMatroska, "video/x-matroska"},
        {"/films/clip.mp4", kMp4, "video/mp4"},
        {"/music/song.ogg", kOgg, "audio/x-vorbis+ogg"},
        {"/music/song.flac", kFlac, "audio/flac"},
        {"/pictures/a.png", kPng, "image/png"},
        {"/pictures/a.svg", kSvg, "image/svg+xml"},
        {"/site/page.html", kHtml, "text/html"},
        {"/notes/a.txt", "plain words", "text/plain"},
        {"/films/clip.srt", kSrt, "application/x-subrip"},
        {"/data/a.json", "{\"a\": 1}", "application/json"},
        {"/papers/a.pdf", kPdf, "application/pdf"},
        // No name the database knows: the bytes decide.
        {"/data/blob.xyz123", unknown_binary(), "application/octet-stream"},
        {"/site/welcome", kHtml, "text/html"},
        {"/notes/NOTES", "plain words, no page", "text/plain"},
    };
    // reinterpret_cast views the string's chars as unsigned bytes, the form local_content_type
    // takes.
    for (const LocalCase& c : cases) {
        EXPECT_EQ(local_content_type(c.name, std::span(reinterpret_cast<const std::uint8_t*>(c.head.data()), c.head.size())),
                  c.type)
            << c.name;
    }
}

TEST(LocalContentType, MediaWithoutANameIsTypedByItsBytes) {
    // Every path has the same name with no extension, so only the bytes decide. The Matroska bytes
    // are expected as application/x-matroska here, while the .mkv name gives video/x-matroska.
    const LocalCase cases[] = {
        {"/films/download", kWav, "audio/x-wav"},     {"/films/download", kEbmlWebm, "video/webm"},
        {"/films/download", kEbmlMatroska, "application/x-matroska"}, {"/films/download", kMp4, "video/mp4"},
        {"/films/download", kFlac, "audio/flac"},     {"/films/download", kPng, "image/png"},
        {"/films/download", kPdf, "application/pdf"},
    };
    for (const LocalCase& c : cases) {
        // The failure message prints the expected type, because every case shares the same name.
        EXPECT_EQ(local_content_type(c.name, std::span(reinterpret_cast<const std::uint8_t*>(c.head.data()), c.head.size())),
                  c.type)
            << c.type;
    }
}

TEST(LocalContentType, NothingButANamedOrSniffedPageIsAPage) {
    // A page's bytes under another file's name are that file, never a page a frame would run;
    // and a folder's name says nothing about the file in it.
    const auto html = std::span(reinterpret_cast<const std::uint8_t*>(kHtml.data()), kHtml.size());
    // A named kind wins over page bytes. A .txt or .png name holding a page never comes back as
    // text/html.
    EXPECT_EQ(local_content_type("/notes/page.txt", html), "text/plain");
    EXPECT_EQ(local_content_type("/pictures/a.png", html), "image/png");
    const std::string blob = unknown_binary();
    // A folder called site.html does not make the file inside it a page; its unknown bytes stay
    // octet-stream.
    EXPECT_EQ(local_content_type("/site.html/blob",
                                 std::span(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size())),
              "application/octet-stream");
}

TEST(LocalContentType, TheTablesRuleStaysItsOwn) {
    // The application's files keep their fixed rule: an unknown name is a page there, and only
    // a local file is typed from the desktop's database.
    const std::string blob = unknown_binary();
    const auto b = std::span(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size());
    const auto wav = std::span(reinterpret_cast<const std::uint8_t*>(kWav.data()), kWav.size());
    // content_type_for answers text/html for both a .wav name and an unknown name.
    // local_content_type gives the real types for the same bytes.
    EXPECT_EQ(content_type_for("/a.wav", wav), "text/html");
    EXPECT_EQ(local_content_type("/a.wav", wav), "audio/x-wav");
    EXPECT_EQ(content_type_for("/blob.xyz123", b), "text/html");
    EXPECT_EQ(local_content_type("/blob.xyz123", b), "application/octet-stream");
}

}  // namespace
}  // namespace kivo::framework
