#pragma once
// The page bridge's read for media elements. A media element's source element runs inside the
// engine's media pipeline, which knows the URL and nothing of the document that set it; it
// asks the window once, when it starts, and reads the descriptor it gets for every seek.
//
// kivo.media-read  web process -> window, one reply. Parameters (s):
//                    url   the asset or application URL the element was given
//                  The reply is a kivo.read reply (read_wire.hpp), for a GET without a range,
//                  answered as for the window's own page: refused when that page is not the
//                  application's. The web process sends it only while every document of the
//                  page is of the application's origin (media_source.cpp).
namespace kivo::platform::bridge {

inline constexpr const char* media_read_message = "kivo.media-read";
inline constexpr const char* media_read_format = "(s)";

// The schemes whose media the bridge's source element plays.
inline constexpr const char* media_schemes[] = {"asset", "kivo", nullptr};

}  // namespace kivo::platform::bridge
