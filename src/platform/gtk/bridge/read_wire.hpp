#pragma once
// The page bridge's bulk read: a fetch() of an asset or application URL, answered from the
// window's process with a descriptor the web process reads straight into the page's array.
//
// kivo.read     web process -> window, one reply. Parameters (ssssbs):
//                 url        the absolute URL, without its fragment
//                 frame_uri  the calling frame's URI, taken from the engine at call time (the
//                            request's referrer)
//                 origin     the calling document's own origin, as for kivo.invoke
//                 top_origin the top document's own origin, as for kivo.invoke
//                 has_range  the request has a Range header
//                 range      its value
//               Reply, also named kivo.read, (ussstt):
//                 status     the answer's status; 0 when the request fails as a fetch() blocked
//                            by CORS does (text then says why)
//                 text       the status text
//                 type       the answer's Content-Type
//                 headers    a JSON array of [name, value] pairs: the headers the page may read
//                 offset     where the body starts in fd 0
//                 length     the body's length in bytes
//               The call carries no descriptor. fd 0 of the reply's list holds the body when
//               length > 0: an open file to read from `offset`, or a sealed memory file the
//               window filled.
namespace kivo::platform::bridge {

inline constexpr const char* read_message = "kivo.read";
inline constexpr const char* read_format = "(ssssbs)";
inline constexpr const char* read_reply_format = "(ussstt)";

}  // namespace kivo::platform::bridge
