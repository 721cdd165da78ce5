#pragma once
// The web process's source element for media elements whose URL is an asset or application
// URL. The engine's media player hands such URLs to GStreamer, which asks for a source by the
// URL's scheme; this element answers for "asset" and "kivo" and reads through the window.
#include <string_view>

#include <webkit2/webkit-web-extension.h>

namespace kivo::platform::bridge {

// Lets the engine's media player take asset and application URLs at all: it refuses every
// protocol not in its list, read from the environment on each load. Call before any page loads.
void allow_media_schemes();

// Registers the source element with GStreamer (initialising it when the engine has not yet)
// and follows the pages the web process makes, through which the element asks the window, and
// the origins of their documents: a page holding a document of an origin other than
// `app_origin` (another site's, an opaque one) reads no media.
void register_media_source(WebKitWebExtension* extension, std::string_view app_origin);

}  // namespace kivo::platform::bridge
