#pragma once
// The framework's view of the embedded front end.
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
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
    // The length the file's bytes will have, or nothing when it is absent. A provider that
    // knows it without unpacking the file says so here; this one unpacks.
    virtual std::optional<std::uint64_t> unpacked_length(std::string_view key) const {
        const auto bytes = get(key);
        if (!bytes) return std::nullopt;
        return bytes->size();
    }
    // The file's bytes written into `out`, which is exactly unpacked_length(key) long; false
    // when the file is absent, undecodable or of another length.
    virtual bool decode_into(std::string_view key, std::span<std::uint8_t> out) const {
        const auto bytes = get(key);
        if (!bytes || bytes->size() != out.size()) return false;
        if (!out.empty()) std::memcpy(out.data(), bytes->data(), out.size());
        return true;
    }
    // The global script hashes followed by the page's own.
    virtual std::vector<ScriptHash> csp_hashes(std::string_view page_key) const = 0;
};

}  // namespace kivo::framework
