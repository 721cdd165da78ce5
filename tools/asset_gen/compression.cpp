/*
 * Turns a list of front-end files into brotli streams on several threads, reusing streams from an
 * optional cache folder. Workers take positions from a shared counter over a largest-first order,
 * read each file, name its cache entry by a SHA-256 of the encoder settings and content, and
 * either load that entry or compress and store it. Each result goes into the slot of its file's
 * original index. The first failure stops all workers and becomes the answer; after success,
 * hash-named entries nobody used are deleted.
 */
#include "compression.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <fstream>
#include <mutex>
#include <set>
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
    std::error_code ec;
    // The listed size is only a first guess: if it cannot be read the vector starts empty and the
    // loop below reads everything, and if the file shrank, resize keeps just the bytes read.
    const std::uintmax_t expected = fs::file_size(path, ec);
    std::vector<std::uint8_t> bytes(ec ? 0 : static_cast<std::size_t>(expected));
    std::size_t have = std::fread(bytes.data(), 1, bytes.size(), f);
    bytes.resize(have);
    // The file may have grown since it was listed; take all of it.
    std::uint8_t chunk[1 << 16];
    std::size_t n;
    while (!std::ferror(f) && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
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
    // Quality and window go into the hash, so a stream made with other settings is never found
    // under this name; changing the leading tag makes every existing entry unused.
    const std::string params = "kivo-asset-stream-1 q" + std::to_string(quality) + " w" + std::to_string(window) + "\n";
    EVP_DigestUpdate(ctx, params.data(), params.size());
    EVP_DigestUpdate(ctx, content.data(), content.size());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, digest, &len);
    EVP_MD_CTX_free(ctx);
    static constexpr char hex[] = "0123456789abcdef";
    std::string name;
    // Each digest byte becomes two lower-case hex digits, giving 64 characters and, with .br, the
    // 67-character shape the prune step looks for.
    for (unsigned int i = 0; i < len; ++i) {
        name += hex[digest[i] >> 4];
        name += hex[digest[i] & 15];
    }
    return name + ".br";
}

std::optional<std::vector<std::uint8_t>> read_cached(const fs::path& path) {
    auto bytes = read_whole(path);
    // An unreadable or empty entry counts as a miss, and the file is compressed again.
    if (!bytes || bytes->empty()) return std::nullopt;
    return std::move(*bytes);
}

// Written under a temporary name and renamed, so an interrupted build never leaves a
// truncated stream that a later build would take as good.
void write_cached(const fs::path& path, const std::vector<std::uint8_t>& stream) {
    // Process and thread id keep two writers of one entry, from this run or another build, off the
    // same temporary file; any failure below is dropped, costing only a recompression next time.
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

// The encoder takes and frees tens of megabytes for each stream. Given back to the system,
// that memory returns as fresh pages for the next file, and faulting those in costs more than
// the compression itself, so each thread keeps the blocks its encoder freed for the next one.
class EncoderMemory {
public:
    ~EncoderMemory() {
        for (Block* b : free_) std::free(b);
    }
    static void* alloc(void* opaque, std::size_t size) {
        return static_cast<EncoderMemory*>(opaque)->take(size);
    }
    static void release(void* opaque, void* p) {
        if (p) static_cast<EncoderMemory*>(opaque)->give(p);
    }

private:
    // The header is aligned like any scalar, so the address just past it, which the encoder
    // receives, is aligned as malloc's own would be.
    struct alignas(std::max_align_t) Block {
        std::size_t size;
    };
    // At most 512 MiB of freed blocks are held per thread; blocks beyond that go back to the
    // system.
    static constexpr std::size_t kKeepAtMost = std::size_t{512} << 20;

    void* take(std::size_t size) {
        for (std::size_t i = 0; i < free_.size(); ++i) {
            // First fit among blocks no smaller than the request and at most about twice it: for
            // 1000 bytes, blocks of 1000 to 6096 bytes qualify, so a small request never pins a
            // huge block.
            if (free_[i]->size >= size && free_[i]->size <= 2 * size + 4096) {
                Block* b = free_[i];
                free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
                kept_ -= b->size;
                return b + 1;
            }
        }
        auto* b = static_cast<Block*>(std::malloc(sizeof(Block) + size));
        if (!b) return nullptr;
        b->size = size;
        return b + 1;
    }
    void give(void* p) {
        Block* b = static_cast<Block*>(p) - 1;
        if (kept_ + b->size > kKeepAtMost) {
            std::free(b);
            return;
        }
        kept_ += b->size;
        free_.push_back(b);
    }

    std::vector<Block*> free_;
    std::size_t kept_ = 0;
};

Result<std::vector<std::uint8_t>> brotli(const std::vector<std::uint8_t>& content, int quality, int window,
                                         const fs::path& path) {
    // One pool per thread, so the callbacks need no lock; it is destroyed, freeing its blocks,
    // when the thread ends.
    thread_local EncoderMemory memory;
    BrotliEncoderState* state = BrotliEncoderCreateInstance(&EncoderMemory::alloc, &EncoderMemory::release, &memory);
    if (!state) return fail("brotli", "cannot compress " + path.string() + ": out of memory");
    BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY, static_cast<std::uint32_t>(quality));
    BrotliEncoderSetParameter(state, BROTLI_PARAM_LGWIN, static_cast<std::uint32_t>(window));
    BrotliEncoderSetParameter(state, BROTLI_PARAM_SIZE_HINT,
                              static_cast<std::uint32_t>(std::min<std::size_t>(content.size(), 1u << 30)));
    std::vector<std::uint8_t> out;
    // Starting at the encoder's worst-case size plus slack normally needs one pass; if the buffer
    // still fills before the stream finishes, it doubles and writing resumes at the old end.
    out.resize(BrotliEncoderMaxCompressedSize(content.size()) + 1024);
    std::size_t in_left = content.size();
    const std::uint8_t* in = content.data();
    std::size_t out_left = out.size();
    std::uint8_t* next_out = out.data();
    bool ok = true;
    while (ok && !BrotliEncoderIsFinished(state)) {
        // FINISH with all input asks the encoder to consume everything and close the stream; the
        // loop only repeats when output room ran out.
        ok = BrotliEncoderCompressStream(state, BROTLI_OPERATION_FINISH, &in_left, &in, &out_left, &next_out, nullptr);
        if (ok && out_left == 0 && !BrotliEncoderIsFinished(state)) {
            const std::size_t used = out.size();
            out.resize(used * 2);
            next_out = out.data() + used;
            out_left = out.size() - used;
        }
    }
    BrotliEncoderDestroyInstance(state);
    if (!ok) return fail("brotli", "cannot compress " + path.string());
    out.resize(static_cast<std::size_t>(next_out - out.data()));
    return out;
}

}  // namespace

int window_bits_for(std::uint64_t size) {
    // bit_width(size - 1) is the bits needed to reach the file's first byte from its last: 1000
    // and 1024 bytes give 10, 1025 gives 11, and sizes 0 and 1 give 0, which the clamp lifts to
    // the encoder's minimum.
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
    // Results are indexed by original position, so their order matches files whatever order the
    // workers finish in.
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
            // fetch_add hands each position to exactly one worker, which returns once the counter
            // passes the end.
            const std::size_t i = next.fetch_add(1);
            if (i >= order.size()) return;
            const FrontendFile& file = files[order[i]];
            auto content = read_whole(file.path);
            // stream starts as an empty success when the read worked and as the read error
            // otherwise, so one check below covers both failures.
            Result<std::vector<std::uint8_t>> stream = content ? Result<std::vector<std::uint8_t>>{}
                                                               : std::unexpected(content.error());
            CompressedFile& result = results[order[i]];
            if (content) {
                const int window = window_bits_for(content->size());
                std::optional<fs::path> entry;
                if (cache) {
                    entry = *cache / cache_name(*content, quality, window);
                    // The name is recorded whether the entry is loaded or written, since pruning
                    // keeps exactly the names found in results.
                    result.cache_entry = entry->filename().string();
                }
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
                // Other workers stop before their next file; a file one is already on still
                // finishes.
                stop = true;
                return;
            }
            result.stream = std::move(*stream);
        }
    };

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // The calling thread is also a worker, so count - 1 threads are started; with no files count
    // is 0 and work returns at once.
    const std::size_t count = std::min<std::size_t>(cores, files.size());
    std::vector<std::jthread> pool;
    for (std::size_t t = 1; t < count; ++t) pool.emplace_back(work);
    work();
    pool.clear();
    if (first_error) return std::unexpected(*first_error);
    // Pruning runs only after every file succeeded, so a failed run deletes nothing a later run
    // could reuse.
    if (cache) {
        std::set<std::string> used;
        for (const CompressedFile& r : results) used.insert(r.cache_entry);
        std::error_code ec;
        std::vector<fs::path> stale;
        for (const auto& e : fs::directory_iterator(*cache, ec)) {
            // Only names this generator makes: the folder is ours, but a mistyped --cache
            // must not cost anyone their files.
            const std::string name = e.path().filename().string();
            // A name counts as ours when its first 64 characters are lower-case hex and the
            // remaining three are .br, exactly the output of cache_name.
            const bool ours = name.size() == 67 && name.find_first_not_of("0123456789abcdef") == 64 &&
                              name.compare(64, 3, ".br") == 0;
            // Paths are gathered first and removed after the iteration ends, not while the folder
            // is being iterated.
            if (ours && !used.contains(name)) stale.push_back(e.path());
        }
        for (const fs::path& p : stale) stats.pruned += fs::remove(p, ec) ? 1 : 0;
    }
    stats.compressed = compressed;
    stats.reused = reused;
    return results;
}

}  // namespace kivo::tools
