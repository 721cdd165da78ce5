/*
 * Wraps the compiled-in 32x32 RGBA pixels as the framework's default window icon.
 */
#include "context/window_icon.hpp"

namespace kivo::context {

framework::Icon default_window_icon() {
    return framework::Icon{window_icon_pixels(), window_icon_width, window_icon_height};
}

}  // namespace kivo::context
