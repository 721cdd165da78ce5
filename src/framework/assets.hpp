#pragma once
// The framework's view of the embedded front end.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::framework {

struct ScriptHash {
    enum class Kind { Script, Style };
    Kind kind = Kind::Script;
    std::string value;  // "'sha256-<base64>'"
};

class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    // The file's bytes for a key such as "/hub/index.html", or nothing (absent or undecodable).
    virtual std::optional<std::vector<std::uint8_t>> get(std::string_view key) const = 0;
    // The global script hashes followed by the page's own.
    virtual std::vector<ScriptHash> csp_hashes(std::string_view page_key) const = 0;
};

}  // namespace kivo::framework
