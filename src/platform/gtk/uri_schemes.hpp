#pragma once
#include <webkit2/webkit2.h>

namespace kivo::platform {

class GtkPlatform;

// The application scheme (the embedded front end) and the asset scheme (local files inside
// the asset scope).
void register_uri_schemes(GtkPlatform& platform, WebKitWebContext* context);

}  // namespace kivo::platform
