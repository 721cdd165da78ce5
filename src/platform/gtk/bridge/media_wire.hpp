#pragma once
// The page bridge's read for media elements. A media element's source element runs inside the
// engine's media pipeline, which knows the URL and nothing of the document that set it; it
// asks the window once, when it starts, and reads the descriptor it gets for every seek.
//
// kivo.media-read  web process -> window, one reply. Parameters (s):
//                    url   the asset or application URL the element was given
//                  The reply is a kivo.read reply (read_wire.hpp), for a GET without a range:
//                  the window answers as it would the window's own page, since only documents
//                  the engine lets load local resources (the application's own) can start
//                  such a load.
namespace kivo::platform::bridge {

inline constexpr const char* media_read_message = "kivo.media-read";
inline constexpr const char* media_read_format = "(s)";

// The schemes whose media the bridge's source element plays.
inline constexpr const char* media_schemes[] = {"asset", "kivo", nullptr};

}  // namespace kivo::platform::bridge
