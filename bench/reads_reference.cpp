// The floors the page's bulk reads are measured against, outside any web view:
//
//   bench_reads_reference read <file> <runs>     read() of the whole file into a fresh buffer
//   bench_reads_reference brotli <key> <runs>    one-shot decode of the table entry's stream
//                                                into a fresh buffer of its unpacked size
//
// Prints one JSON line {"ms": [...], "bytes": N}. A fresh buffer each run: the page's reads get
// fresh memory too, and touching it costs about as much as filling it.
#include <brotli/decode.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "context/embedded_assets.hpp"

namespace {

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void print(const std::vector<double>& ms, std::uint64_t bytes) {
    std::printf("{\"ms\": [");
    for (std::size_t i = 0; i < ms.size(); ++i) std::printf("%s%.3f", i ? ", " : "", ms[i]);
    std::printf("], \"bytes\": %llu}\n", static_cast<unsigned long long>(bytes));
}

int time_read(const char* path, int runs) {
    std::vector<double> ms;
    std::uint64_t total = 0;
    for (int r = 0; r < runs; ++r) {
        const double t0 = now_ms();
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::perror(path), 1;
        const off_t size = ::lseek(fd, 0, SEEK_END);
        auto buffer = std::unique_ptr<char[]>(new char[static_cast<std::size_t>(size)]);
        std::uint64_t done = 0;
        while (done < static_cast<std::uint64_t>(size)) {
            const ssize_t n = ::pread(fd, buffer.get() + done, size - done, static_cast<off_t>(done));
            if (n <= 0) break;
            done += static_cast<std::uint64_t>(n);
        }
        ::close(fd);
        ms.push_back(now_ms() - t0);
        total = done;
    }
    print(ms, total);
    return 0;
}

int time_brotli(const char* key, int runs) {
    const kivo::context::EmbeddedAssets assets = kivo::context::embedded_assets();
    const auto stored = assets.find(key);
    if (!stored) return std::fprintf(stderr, "no table entry %s\n", key), 1;
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        const double t0 = now_ms();
        auto out = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[stored->unpacked_length]);
        std::size_t produced = stored->unpacked_length;
        if (BrotliDecoderDecompress(stored->stream.size(), stored->stream.data(), &produced, out.get()) !=
            BROTLI_DECODER_RESULT_SUCCESS) {
            return std::fprintf(stderr, "the stream of %s does not decode\n", key), 1;
        }
        ms.push_back(now_ms() - t0);
    }
    print(ms, stored->unpacked_length);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return std::fprintf(stderr, "usage: %s read <file> <runs> | brotli <key> <runs>\n", argv[0]), 2;
    const int runs = std::atoi(argv[3]);
    if (std::strcmp(argv[1], "read") == 0) return time_read(argv[2], runs);
    if (std::strcmp(argv[1], "brotli") == 0) return time_brotli(argv[2], runs);
    return 2;
}
