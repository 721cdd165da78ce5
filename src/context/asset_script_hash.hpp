#pragma once
// The content-security-policy source of a script file, as the asset table stores it.
#include <cstdint>
#include <span>
#include <string>

namespace kivo::context {

// "'sha256-" + Base64 (with padding) of SHA-256 over the bytes with every CR LF turned into LF
// + "'". Line ends are normalised because the engine hashes script text after parsing, where
// CR LF has already become LF.
std::string script_hash_source(std::span<const std::uint8_t> bytes);

}  // namespace kivo::context
