#include "compression.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <numeric>
#include <thread>
#include <unistd.h>

#include "context/asset_script_hash.hpp"

namespace kivo::tools {

namespace fs = std::filesystem;
using framework::fail;
using framework::Result;

namespace {

bool is_script_key(const std::string& key) {
    return key.ends_with(".js") || key.ends_with(".mjs");
}

Result<std::vector<std::uint8_t>> read_whole(const fs::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail("io", "cannot read " + path.string() + ": " + framework::os_error_text(errno));
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) return fail("io", "cannot read " + path.string() + ": " + framework::os_error_text(err));
    return bytes;
}

// The cache entry's name: SHA-256 over everything the stream depends on.
std::string cache_name(const std::vector<std::uint8_t>& content, int quality, int window) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    const std::string params = "kivo-asset-stream-1 q" + std::to_string(quality) + " w" + std::to_string(window) + "\n";
    EVP_DigestUpdate(ctx, params.data(), params.size());
    EVP_DigestUpdate(ctx, content.data(), content.size());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, digest, &len);
    EVP_MD_CTX_free(ctx);
    static constexpr char hex[] = "0123456789abcdef";
    std::string name;
    for (unsigned int i = 0; i < len; ++i) {
        name += hex[digest[i] >> 4];
        name += hex[digest[i] & 15];
    }
    return name + ".br";
}

std::optional<std::vector<std::uint8_t>> read_cached(const fs::path& path) {
    auto bytes = read_whole(path);
    if (!bytes || bytes->empty()) return std::nullopt;
    return std::move(*bytes);
}

// Written under a temporary name and renamed, so an interrupted build never leaves a
// truncated stream that a later build would take as good.
void write_cached(const fs::path& path, const std::vector<std::uint8_t>& stream) {
    const fs::path tmp = path.string() + ".tmp" + std::to_string(::getpid()) + "-" +
                         std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return;
    const bool ok = std::fwrite(stream.data(), 1, stream.size(), f) == stream.size();
    if (std::fclose(f) != 0 || !ok) {
        std::error_code ec;
        fs::remove(tmp, ec);
        return;
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) fs::remove(tmp, ec);
}

Result<std::vector<std::uint8_t>> brotli(const std::vector<std::uint8_t>& content, int quality, int window,
                                         const fs::path& path) {
    std::size_t size = BrotliEncoderMaxCompressedSize(content.size());
    if (size == 0) size = content.size() + 1024;
    std::vector<std::uint8_t> out(size);
    if (!BrotliEncoderCompress(quality, window, BROTLI_MODE_GENERIC, content.size(), content.data(), &size,
                               out.data())) {
        return fail("brotli", "cannot compress " + path.string());
    }
    out.resize(size);
    return out;
}

}  // namespace

int window_bits_for(std::uint64_t size) {
    const int needed = size <= 1 ? 0 : static_cast<int>(std::bit_width(size - 1));
    return std::clamp(needed, BROTLI_MIN_WINDOW_BITS, 22);
}

Result<std::vector<CompressedFile>> compress_all(const std::vector<FrontendFile>& files, int quality,
                                                 const std::optional<fs::path>& cache,
                                                 CompressionStats& stats) {
    if (cache) {
        std::error_code ec;
        fs::create_directories(*cache, ec);
        if (ec) return fail("io", "cannot create cache folder " + cache->string() + ": " + ec.message());
    }
    std::vector<CompressedFile> results(files.size());
    // Largest first, so the longest stream starts at once and the others fill the other cores.
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return files[a].size > files[b].size; });

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> compressed{0};
    std::atomic<std::size_t> reused{0};
    std::atomic<bool> stop{false};
    std::mutex error_lock;
    std::optional<framework::Error> first_error;

    auto work = [&] {
        while (!stop.load()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= order.size()) return;
            const FrontendFile& file = files[order[i]];
            auto content = read_whole(file.path);
            Result<std::vector<std::uint8_t>> stream = content ? Result<std::vector<std::uint8_t>>{}
                                                               : std::unexpected(content.error());
            CompressedFile& result = results[order[i]];
            if (content) {
                const int window = window_bits_for(content->size());
                std::optional<fs::path> entry;
                if (cache) entry = *cache / cache_name(*content, quality, window);
                std::optional<std::vector<std::uint8_t>> cached;
                if (entry) cached = read_cached(*entry);
                if (cached) {
                    stream = std::move(*cached);
                    ++reused;
                } else {
                    stream = brotli(*content, quality, window, file.path);
                    if (stream) {
                        ++compressed;
                        if (entry) write_cached(*entry, *stream);
                    }
                }
                result.unpacked_length = content->size();
                if (is_script_key(file.key)) result.script_hash = context::script_hash_source(*content);
            }
            if (!stream) {
                std::lock_guard lock(error_lock);
                if (!first_error) first_error = stream.error();
                stop = true;
                return;
            }
            result.stream = std::move(*stream);
        }
    };

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t count = std::min<std::size_t>(cores, files.size());
    std::vector<std::jthread> pool;
    for (std::size_t t = 1; t < count; ++t) pool.emplace_back(work);
    work();
    pool.clear();
    if (first_error) return std::unexpected(*first_error);
    stats.compressed = compressed;
    stats.reused = reused;
    return results;
}

}  // namespace kivo::tools
