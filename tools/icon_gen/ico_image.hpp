#pragma once
// Reads the images of an ICO file whose entries are PNG images, and decodes a PNG into
// straight RGBA rows from the top. Shared by the build step that compiles the default window
// icon into the program and by the tests that check it.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kivo::context {

struct IcoEntry {
    std::uint32_t width = 0;   // as the directory states it (0 there means 256)
    std::uint32_t height = 0;
    std::span<const std::uint8_t> data;  // the image's bytes inside the file
    bool is_png = false;
};

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, straight alpha, rows from the top
};

// The directory of an ICO file, in file order; every entry's data lies inside `file`.
std::expected<std::vector<IcoEntry>, std::string> read_ico_entries(std::span<const std::uint8_t> file);

// A PNG image as 8-bit straight RGBA.
std::expected<RgbaImage, std::string> decode_png_rgba(std::span<const std::uint8_t> png);

// The first image of an ICO file, which must be a PNG of the size its directory entry states.
std::expected<RgbaImage, std::string> decode_first_ico_image(std::span<const std::uint8_t> file);

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::string& path);

}  // namespace kivo::context
