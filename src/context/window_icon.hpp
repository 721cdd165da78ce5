#pragma once
// The default window icon: the first image of the application's ICO icon, decoded when the
// program is built.
#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/runtime/context.hpp"

namespace kivo::context {

inline constexpr std::uint32_t window_icon_width = 32;
inline constexpr std::uint32_t window_icon_height = 32;
inline constexpr std::size_t window_icon_byte_count = std::size_t{window_icon_width} * window_icon_height * 4;

// Straight RGBA rows from the top, in the program's constant data (a generated source).
std::span<const std::uint8_t, window_icon_byte_count> window_icon_pixels();

// The icon referring to those pixels without a copy.
framework::Icon default_window_icon();

}  // namespace kivo::context
