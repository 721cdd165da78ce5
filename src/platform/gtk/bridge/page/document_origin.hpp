#pragma once
// Whose document a frame shows: its security origin as the engine holds it for the document
// itself, read in a script world of the extension's own. Page scripts cannot reach that world,
// so nothing they redefine (origin, self, getters, toString) changes what is seen there, and the
// origin follows the document, not the frame's URI: a web site's document written into a frame
// whose last navigation went to a kivo:// URL has the site's origin, a sandboxed frame has
// "null", and a kivo:// page's about:blank child has the page's origin.
#include <string>

#include <webkit2/webkit-web-extension.h>

namespace kivo::platform::bridge {

// What a frame without a document of a known origin counts as: an opaque origin, nobody's.
inline constexpr const char* no_origin = "null";

// The origin of the document the frame shows now ("kivo://localhost", "http://127.0.0.1:8000",
// "null"); no_origin when it cannot be read.
std::string document_origin(WebKitFrame* frame);

}  // namespace kivo::platform::bridge
