/*
 * Serves the compiled front end from a static table. Every lookup goes through find, which locates
 * a file's Brotli stream. get and decode_into unpack that stream, and csp_hashes adds a page's own
 * script hashes after the global ones.
 */
#include "context/embedded_assets.hpp"

#include <brotli/decode.h>

namespace kivo::context {

std::optional<StoredAsset> EmbeddedAssets::find(std::string_view key) const {
    if (table_.rows.empty()) return std::nullopt;
    const AssetRow& row = table_.rows[table_.index.slot(key)];
    // The index only names a slot, so a key not in the table lands on some other row; comparing
    // keys rejects it.
    if (row.key != key) return std::nullopt;
    // The offset is checked first so blob.size() - offset cannot wrap: with a 100-byte blob,
    // offset 90 and length 20 fail, since only 10 bytes remain.
    if (row.offset > table_.blob.size() || row.length > table_.blob.size() - row.offset) {
        return std::nullopt;
    }
    return StoredAsset{table_.blob.subspan(row.offset, row.length), row.unpacked_length};
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(std::string_view key) const {
    const auto stored = find(key);
    if (!stored) return std::nullopt;
    // Sized once to the known length: growing a buffer while decoding would touch fresh
    // memory again and again, which costs more than the decoding itself on large files.
    std::vector<std::uint8_t> out(stored->unpacked_length);
    if (!decode_into(key, out)) return std::nullopt;
    return out;
}

std::optional<std::uint64_t> EmbeddedAssets::unpacked_length(std::string_view key) const {
    const auto stored = find(key);
    if (!stored) return std::nullopt;
    return stored->unpacked_length;
}

bool EmbeddedAssets::decode_into(std::string_view key, std::span<std::uint8_t> out) const {
    const auto stored = find(key);
    if (!stored || stored->unpacked_length != out.size()) return false;
    std::size_t produced = out.size();
    // An empty output buffer is still a valid target for an empty file's stream.
    std::uint8_t spare = 0;
    std::uint8_t* target = out.empty() ? &spare : out.data();
    const BrotliDecoderResult result =
        BrotliDecoderDecompress(stored->stream.size(), stored->stream.data(), &produced, target);
    // Brotli reads produced as the room available and overwrites it with the bytes written, so a
    // stream that ends short of the stored length fails here.
    return result == BROTLI_DECODER_RESULT_SUCCESS && produced == out.size();
}

std::vector<framework::ScriptHash> EmbeddedAssets::csp_hashes(std::string_view page_key) const {
    std::vector<framework::ScriptHash> hashes;
    hashes.reserve(table_.global_hashes.size());
    for (const AssetScriptHash& h : table_.global_hashes) {
        hashes.push_back(framework::ScriptHash{h.kind, std::string(h.value)});
    }
    if (!table_.pages.empty()) {
        const AssetPageRow& page = table_.pages[table_.page_index.slot(page_key)];
        // A page key that misses, or a row reaching past the list, adds nothing, leaving only the
        // global hashes.
        if (page.page_key == page_key && page.first <= table_.page_hashes.size() &&
            page.count <= table_.page_hashes.size() - page.first) {
            for (const AssetScriptHash& h : table_.page_hashes.subspan(page.first, page.count)) {
                hashes.push_back(framework::ScriptHash{h.kind, std::string(h.value)});
            }
        }
    }
    return hashes;
}

}  // namespace kivo::context
