// The absolute-URL parser behind the development URL and the callers' page addresses.
#include <gtest/gtest.h>

#include "framework/text/url.hpp"

namespace kivo::framework {
namespace {

// Holds the expected parts of one URL. An empty optional port, query or fragment means that part
// is missing, which is not the same as one that is present but empty.
struct Parsed {
    const char* text;
    const char* scheme;
    const char* host;
    std::optional<std::uint16_t> port;
    const char* path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// From these rows: the scheme and host are lowercased but the path keeps its case, and a missing
// path becomes "/". A '#' that comes before '?' makes all the rest the fragment. "h:" with no
// digits means no port. An IPv6 host keeps its brackets.
TEST(Url, ParsesItsParts) {
    const Parsed cases[] = {
        {"http://localhost:5180/", "http", "localhost", 5180, "/", {}, {}},
        {"https://kivo.app", "https", "kivo.app", {}, "/", {}, {}},
        {"kivo://localhost/hub/index.html", "kivo", "localhost", {}, "/hub/index.html", {}, {}},
        {"HTTP://Example.COM/A/B?x=1&y#Frag", "http", "example.com", {}, "/A/B", "x=1&y", "Frag"},
        {"http://h?q", "http", "h", {}, "/", "q", {}},
        {"http://h#f?not-a-query", "http", "h", {}, "/", {}, "f?not-a-query"},
        {"http://h:/p", "http", "h", {}, "/p", {}, {}},
        {"http://h:0/", "http", "h", 0, "/", {}, {}},
        {"http://h:65535/", "http", "h", 65535, "/", {}, {}},
        {"http://[::1]:8080/x", "http", "[::1]", 8080, "/x", {}, {}},
        {"http://[::1]/", "http", "[::1]", {}, "/", {}, {}},
        {"a+b-c.d://h/", "a+b-c.d", "h", {}, "/", {}, {}},
    };
    for (const Parsed& c : cases) {
        auto u = Url::parse(c.text);
        ASSERT_TRUE(u) << c.text << ": " << u.error().message;
        EXPECT_EQ(u->scheme, c.scheme) << c.text;
        EXPECT_EQ(u->host, c.host) << c.text;
        EXPECT_EQ(u->port, c.port) << c.text;
        EXPECT_EQ(u->path, c.path) << c.text;
        EXPECT_EQ(u->query, c.query) << c.text;
        EXPECT_EQ(u->fragment, c.fragment) << c.text;
    }
}

TEST(Url, RefusesWhatIsNotAnAbsoluteUrl) {
    // Refused inputs: a missing or badly formed scheme or "//", an empty host, user information, a
    // port with non-digits or above 65535, whitespace in the host, and unbalanced or misplaced
    // brackets.
    for (const char* text : {"", "localhost:5180", "://h/", "1http://h/", "ht tp://h/", "http:/h/", "http:h",
                             "http:///path", "http://:80/", "http://user@h/", "http://user:pw@h/", "http://h:8o/",
                             "http://h:65536/", "http://h:99999999999999999999/", "http://h h/", "http://h\t/",
                             "http://[::1/", "http://[::1]x/", "http://a]b/", "http://a[b]/"}) {
        auto u = Url::parse(text);
        EXPECT_FALSE(u) << text;
        if (!u) {
            EXPECT_EQ(u.error().code, "url");
            // The error message must contain the whole input text.
            EXPECT_NE(u.error().message.find(text), std::string::npos) << u.error().message;
        }
    }
}

TEST(Url, WritesBackWhatItRead) {
    // These texts are already in normal form, so writing them back gives the same text.
    for (const char* text : {"http://localhost:5180/", "kivo://localhost/hub/index.html?a=b#c", "http://[::1]:1/"}) {
        auto u = Url::parse(text);
        ASSERT_TRUE(u) << text;
        EXPECT_EQ(u->to_string(), text);
    }
    // Without a path, writing back adds "/", so not every text that parses comes back unchanged.
    EXPECT_EQ(Url::parse("https://kivo.app")->to_string(), "https://kivo.app/");
}

}  // namespace
}  // namespace kivo::framework
