/*
 * Parses an ICO directory over a caller's byte span and decodes PNG entries with the libpng
 * simplified read interface. read_ico_entries checks the header and returns spans into the file
 * without copying it. decode_first_ico_image takes the first entry, decodes it and requires its
 * size to match the directory. read_whole_file loads the bytes, which must outlive any spans
 * returned over them.
 */
#include "ico_image.hpp"

#include <cstring>
#include <fstream>
#include <iterator>

#include <png.h>

namespace kivo::context {
namespace {

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

}  // namespace

std::expected<std::vector<IcoEntry>, std::string> read_ico_entries(std::span<const std::uint8_t> file) {
    if (file.size() < 6) return std::unexpected("ICO file too short for its header");
    // The header holds a reserved field of 0, type 1 for icons, then the image count, all as
    // little-endian 16-bit values.
    if (le16(file.data()) != 0 || le16(file.data() + 2) != 1) return std::unexpected("not an ICO file");
    std::size_t count = le16(file.data() + 4);
    if (count == 0) return std::unexpected("ICO file holds no image");
    // Each directory entry is 16 bytes after the 6-byte header; count is at most 65535, so 6 + 16
    // * count cannot overflow.
    if (file.size() < 6 + 16 * count) return std::unexpected("ICO directory runs past the end of the file");
    std::vector<IcoEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = file.data() + 6 + 16 * i;
        std::uint32_t size = le32(e + 8);
        std::uint32_t offset = le32(e + 12);
        // Written so that no sum can overflow: offset 100 and size 50 in a 120-byte file fail
        // because 50 > 120 - 100.
        if (offset > file.size() || size > file.size() - offset)
            return std::unexpected("ICO image " + std::to_string(i) + " lies outside the file");
        IcoEntry entry;
        entry.width = e[0] == 0 ? 256 : e[0];
        entry.height = e[1] == 0 ? 256 : e[1];
        entry.data = file.subspan(offset, size);
        // The size test keeps memcmp from reading past an image shorter than the signature.
        entry.is_png = size >= 8 && std::memcmp(entry.data.data(), png_signature, 8) == 0;
        entries.push_back(entry);
    }
    return entries;
}

std::expected<RgbaImage, std::string> decode_png_rgba(std::span<const std::uint8_t> png) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return std::unexpected(std::string("PNG: ") + image.message);
    // 8-bit sRGB output of the simplified interface has straight (not premultiplied) alpha.
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    // With the format set to RGBA, PNG_IMAGE_SIZE gives width * height * 4 bytes, and a row stride
    // of 0 asks for packed rows from the top.
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        std::string message = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return std::unexpected(message);
    }
    return out;
}

std::expected<RgbaImage, std::string> decode_first_ico_image(std::span<const std::uint8_t> file) {
    auto entries = read_ico_entries(file);
    if (!entries) return std::unexpected(entries.error());
    // front() always has an entry, because read_ico_entries refuses a count of zero.
    const IcoEntry& first = entries->front();
    if (!first.is_png) return std::unexpected("the first ICO image is not a PNG");
    auto image = decode_png_rgba(first.data);
    if (!image) return image;
    if (image->width != first.width || image->height != first.height)
        return std::unexpected("the first ICO image is " + std::to_string(image->width) + "x" +
                               std::to_string(image->height) + ", its directory entry says " +
                               std::to_string(first.width) + "x" + std::to_string(first.height));
    return image;
}

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot open " + path);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // bad() reports a read error; reaching the end of the file is not one.
    if (in.bad()) return std::unexpected("cannot read " + path);
    return bytes;
}

}  // namespace kivo::context
