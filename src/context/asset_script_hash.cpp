/*
 * Turns a script's bytes into a quoted sha256 source: CR LF pairs collapse to LF, the result is
 * hashed with SHA-256, and the digest is Base64-encoded between the quotes.
 */
#include "context/asset_script_hash.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <vector>

namespace kivo::context {

std::string script_hash_source(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> normalised;
    normalised.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A lone CR, or one as the very last byte, is kept.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        normalised.push_back(bytes[i]);
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(normalised.data(), normalised.size(), digest);
    // 4 * ((32 + 2) / 3) + 1 = 45 bytes: 44 Base64 characters plus the terminator EVP_EncodeBlock
    // writes.
    unsigned char text[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    const int n = EVP_EncodeBlock(text, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(n)) + "'";
}

}  // namespace kivo::context
