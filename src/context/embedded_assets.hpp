#pragma once
// The front end compiled into the program: a read-only table of Brotli streams behind the
// framework's asset interface.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "context/asset_index.hpp"
#include "framework/answers/assets.hpp"

namespace kivo::context {

// One file: its key, where its stream lies in the blob, and the file's own length.
struct AssetRow {
    std::string_view key;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t unpacked_length = 0;
};

struct AssetScriptHash {
    framework::ScriptHash::Kind kind = framework::ScriptHash::Kind::Script;
    std::string_view value;
};

// A page's own script hashes: `count` entries of the page-hash list from `first`.
struct AssetPageRow {
    std::string_view page_key;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// The generated table as constant data; every span refers to static storage.
struct AssetTable {
    std::span<const std::uint8_t> blob;
    std::span<const AssetRow> rows;  // in the order the index assigns
    AssetIndex index;
    std::span<const AssetScriptHash> global_hashes;
    std::span<const AssetPageRow> pages;
    AssetIndex page_index;
    std::span<const AssetScriptHash> page_hashes;
};

// A file as stored: its stream and the length it unpacks to.
struct StoredAsset {
    std::span<const std::uint8_t> stream;
    std::uint64_t unpacked_length = 0;
};

class EmbeddedAssets final : public framework::AssetProvider {
public:
    explicit EmbeddedAssets(AssetTable table) : table_(table) {}

    // Decompresses the file afresh on every call: nothing is cached, so the table stays the
    // only copy the process keeps.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override;
    std::optional<std::uint64_t> unpacked_length(std::string_view key) const override;
    // One-shot decode straight into the caller's memory (a memfd the page reads, say).
    bool decode_into(std::string_view key, std::span<std::uint8_t> out) const override;
    std::vector<framework::ScriptHash> csp_hashes(std::string_view page_key) const override;

    // The row for `key` without unpacking it: one probe, keys compared byte for byte.
    std::optional<StoredAsset> find(std::string_view key) const;
    std::size_t size() const { return table_.rows.size(); }
    std::span<const AssetRow> rows() const { return table_.rows; }

private:
    AssetTable table_;
};

// The table linked into this program. The product's table and each test fixture's table
// define it; a program links exactly one of them.
EmbeddedAssets embedded_assets();

}  // namespace kivo::context
