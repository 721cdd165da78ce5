#pragma once
// Helpers shared by the asset tests: the fixture folder on disk.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kivo::test {

inline std::filesystem::path fixture_dir() { return KIVO_ASSET_FIXTURE_DIR; }

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> fixture_bytes(const std::string& key) {
    return read_bytes(fixture_dir() / key.substr(1));
}

// Every file of the fixture as its asset key.
inline std::vector<std::string> fixture_keys() {
    std::vector<std::string> keys;
    for (const auto& e : std::filesystem::recursive_directory_iterator(fixture_dir())) {
        if (e.is_regular_file()) keys.push_back("/" + e.path().lexically_relative(fixture_dir()).generic_string());
    }
    return keys;
}

}  // namespace kivo::test
