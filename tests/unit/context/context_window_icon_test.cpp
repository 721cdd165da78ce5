// The default window icon compiled in at build time, checked against the application's ICO
// icon decoded here from the file in the repository.
#include <gtest/gtest.h>

#include <cstring>

#include "context/window_icon.hpp"
#include "ico_image.hpp"

namespace kivo::context {
namespace {

std::vector<std::uint8_t> app_ico() {
    auto file = read_whole_file(std::string(KIVO_SOURCE_DIR) + "/icons/icon.ico");
    EXPECT_TRUE(file) << file.error();
    return file ? *file : std::vector<std::uint8_t>{};
}

TEST(WindowIcon, IsTheFirstImageOfTheApplicationIcon) {
    const framework::Icon icon = default_window_icon();
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // Refers to the program's constant data: no copy is made.
    EXPECT_EQ(icon.rgba.data(), window_icon_pixels().data());

    const std::vector<std::uint8_t> ico = app_ico();
    auto decoded = decode_first_ico_image(ico);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(decoded->width, 32u);
    ASSERT_EQ(decoded->height, 32u);
    ASSERT_EQ(decoded->rgba.size(), 4096u);
    EXPECT_EQ(std::memcmp(decoded->rgba.data(), icon.rgba.data(), 4096), 0);
}

TEST(WindowIcon, PixelsAreStraightRgbaRowsFromTheTop) {
    const auto px = window_icon_pixels();
    auto at = [&](int x, int y) { return px.subspan(static_cast<std::size_t>((y * 32 + x) * 4), 4); };
    // The rounded square's corners are transparent; its middle is opaque.
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(at(x, y)[3], 0) << x << "," << y;
    // Left edge at mid-height: the blue #4589FF at full alpha, not premultiplied.
    auto blue = at(3, 16);
    EXPECT_EQ(blue[3], 255);
    EXPECT_NEAR(blue[0], 0x45, 3);
    EXPECT_NEAR(blue[1], 0x89, 3);
    EXPECT_NEAR(blue[2], 0xFF, 3);
    // The white stem of the "k" stands in the left half, top to bottom.
    auto stem = at(11, 16);
    EXPECT_EQ(stem[3], 255);
    EXPECT_GT(stem[0], 240);
    EXPECT_GT(stem[1], 240);
    // Partly covered edge pixels keep their colour with a partial alpha (straight alpha).
    bool partial_blue_found = false;
    for (int x = 0; x < 32 && !partial_blue_found; ++x) {
        auto p = at(x, 16);
        partial_blue_found = p[3] > 0 && p[3] < 255 && p[2] > 200;
    }
    EXPECT_TRUE(partial_blue_found);
}

TEST(WindowIcon, IcoGroupHoldsPngsInTheProductOrder) {
    const std::vector<std::uint8_t> ico = app_ico();
    auto entries = read_ico_entries(ico);
    ASSERT_TRUE(entries) << entries.error();
    const std::uint32_t sizes[] = {32, 16, 24, 48, 64, 256};
    ASSERT_EQ(entries->size(), std::size(sizes));
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const IcoEntry& e = (*entries)[i];
        EXPECT_TRUE(e.is_png) << i;
        EXPECT_EQ(e.width, sizes[i]) << i;
        EXPECT_EQ(e.height, sizes[i]) << i;
        auto image = decode_png_rgba(e.data);
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image->width, sizes[i]);
        EXPECT_EQ(image->height, sizes[i]);
    }
}

TEST(IcoImage, RefusesBrokenFiles) {
    const std::vector<std::uint8_t> ico = app_ico();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> truncated_directory(ico.begin(), ico.begin() + 20);
    std::vector<std::uint8_t> image_past_end(ico.begin(), ico.begin() + 200);
    std::vector<std::uint8_t> wrong_type = ico;
    wrong_type[2] = 2;  // a cursor file
    std::vector<std::uint8_t> no_images = {0, 0, 1, 0, 0, 0};
    std::vector<std::uint8_t> bad_png = ico;
    const std::uint32_t first_offset = ico[18] | (ico[19] << 8) | (ico[20] << 16) | (static_cast<std::uint32_t>(ico[21]) << 24);
    bad_png[first_offset + 20] ^= 0xFF;  // inside IHDR: its CRC no longer matches
    std::vector<std::uint8_t> size_mismatch = ico;
    size_mismatch[6] = 16;  // the directory claims 16x16 for the 32x32 image
    size_mismatch[7] = 16;

    const Case cases[] = {
        {"empty", {}},
        {"truncated directory", truncated_directory},
        {"image past the end", image_past_end},
        {"not an icon", wrong_type},
        {"no images", no_images},
        {"corrupt PNG", bad_png},
        {"size differs from the directory", size_mismatch},
    };
    for (const Case& c : cases) EXPECT_FALSE(decode_first_ico_image(c.bytes)) << c.name;
    EXPECT_TRUE(decode_first_ico_image(ico));
}

}  // namespace
}  // namespace kivo::context
