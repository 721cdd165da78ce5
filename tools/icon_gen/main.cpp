// Build step: decodes the first image of the application's ICO icon and writes a C++ source
// holding its pixels, so the program carries the default window icon without decoding at
// start-up.
//   kivo_icon_gen <icon.ico> <output.cpp>
#include <cstdio>
#include <fstream>
#include <string>

#include "ico_image.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <icon.ico> <output.cpp>\n", argv[0]);
        return 2;
    }
    auto file = kivo::context::read_whole_file(argv[1]);
    if (!file) {
        std::fprintf(stderr, "kivo_icon_gen: %s\n", file.error().c_str());
        return 1;
    }
    auto image = kivo::context::decode_first_ico_image(*file);
    if (!image) {
        std::fprintf(stderr, "kivo_icon_gen: %s: %s\n", argv[1], image.error().c_str());
        return 1;
    }
    if (image->width != 32 || image->height != 32) {
        std::fprintf(stderr, "kivo_icon_gen: %s: the first image must be 32x32, it is %ux%u\n", argv[1],
                     image->width, image->height);
        return 1;
    }

    std::string out;
    out += "// Generated from the application icon by kivo_icon_gen; do not edit.\n";
    out += "#include \"context/window_icon.hpp\"\n\n";
    out += "namespace kivo::context {\nnamespace {\n\n";
    out += "alignas(16) constexpr std::uint8_t pixels[window_icon_byte_count] = {";
    char buf[8];
    for (std::size_t i = 0; i < image->rgba.size(); ++i) {
        if (i % 16 == 0) out += "\n   ";
        std::snprintf(buf, sizeof buf, " %u,", image->rgba[i]);
        out += buf;
    }
    out += "\n};\n\n}  // namespace\n\n";
    out += "std::span<const std::uint8_t, window_icon_byte_count> window_icon_pixels() { return pixels; }\n\n";
    out += "}  // namespace kivo::context\n";

    std::string tmp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << out;
        f.flush();
        if (!f) {
            std::fprintf(stderr, "kivo_icon_gen: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "kivo_icon_gen: cannot rename %s to %s\n", tmp.c_str(), argv[2]);
        return 1;
    }
    return 0;
}
