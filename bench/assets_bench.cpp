// The asset table's costs, measured side by side in one run:
//  (a) Get a file against a bare one-shot Brotli decode of the same stream into a buffer of
//      the right size (target: ratio >= 0.95, the table adds nothing measurable);
//  (b) the generator on a front end of the shipped profile: cold, and warm with one file
//      changed (target: warm <= 5 s), and cold against the largest file's own compression
//      time, the limit that parallel compression can reach (target: <= 1.2x).
//
//   bench_assets <generator> <front-end folder> <work folder> <quality>
#include <brotli/decode.h>
#include <sys/resource.h>
#include <brotli/encode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "context/embedded_assets.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void bench_get(const kivo::context::EmbeddedAssets& assets, const char* key, int rounds) {
    const auto stored = assets.find(key);
    if (!stored) {
        std::printf("  %s: not in the table\n", key);
        std::exit(1);
    }
    std::vector<double> table_times, bare_times, zeroed_times;
    std::size_t sink = 0;
    auto time_get = [&] {
        const auto t = Clock::now();
        {
            const auto bytes = assets.get(key);
            sink += bytes ? bytes->size() : 0;
        }
        table_times.push_back(seconds_since(t));
    };
    auto time_bare = [&] {
        const auto t = Clock::now();
        {
            std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[stored->unpacked_length]);
            std::size_t size = stored->unpacked_length;
            BrotliDecoderDecompress(stored->stream.size(), stored->stream.data(), &size, out.get());
            sink += size;
        }
        bare_times.push_back(seconds_since(t));
    };
    // The same decode into a zero-filled vector, the buffer get() must return: shows how much
    // of any gap is the filling rather than the table.
    auto time_zeroed = [&] {
        const auto t = Clock::now();
        {
            std::vector<std::uint8_t> out(stored->unpacked_length);
            std::size_t size = out.size();
            BrotliDecoderDecompress(stored->stream.size(), stored->stream.data(), &size, out.data());
            sink += size;
        }
        zeroed_times.push_back(seconds_since(t));
    };
    // Interleaved, so all three see the same machine load, and in turns, so none always
    // runs first after the others have freed their memory.
    for (int i = 0; i < rounds; ++i) {
        switch (i % 3) {
            case 0: time_get(); time_bare(); time_zeroed(); break;
            case 1: time_bare(); time_zeroed(); time_get(); break;
            default: time_zeroed(); time_get(); time_bare(); break;
        }
    }
    const double table = median(table_times), bare = median(bare_times), zeroed = median(zeroed_times);
    std::printf("  %-20s %8.1f KB  get %8.3f ms  bare decode %8.3f ms  ratio %.3f (target >= 0.95)"
                "  [bare into a zeroed vector %8.3f ms, ratio %.3f]%s\n",
                key, stored->unpacked_length / 1000.0, table * 1e3, bare * 1e3, bare / table, zeroed * 1e3,
                zeroed / table, sink == 0 ? " (nothing decoded)" : "");
}

// Processor seconds that finished child processes have used so far.
double children_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double run_generator(const std::string& generator, const fs::path& frontend, const fs::path& work, int quality) {
    const std::string command = "'" + generator + "' --frontend '" + frontend.string() + "' --quality " +
                                std::to_string(quality) + " --symbol bench_blob --out '" + (work / "out").string() +
                                "' --cache '" + (work / "cache").string() + "' > '" + (work / "log").string() + "'";
    const auto t = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::printf("  generator failed: %s\n", command.c_str());
        std::exit(1);
    }
    return seconds_since(t);
}

std::vector<std::uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void bench_generator(const std::string& generator, const fs::path& frontend, const fs::path& work, int quality) {
    fs::path largest;
    std::uintmax_t largest_size = 0, total = 0, files = 0;
    // The file changed for the warm run: the script of median size, a typical edit.
    std::vector<std::pair<std::uintmax_t, fs::path>> scripts;
    for (const auto& e : fs::recursive_directory_iterator(frontend)) {
        if (!e.is_regular_file()) continue;
        ++files;
        total += e.file_size();
        if (e.file_size() > largest_size) {
            largest_size = e.file_size();
            largest = e.path();
        }
        if (e.path().extension() == ".js") scripts.emplace_back(e.file_size(), e.path());
    }
    if (scripts.empty()) {
        std::printf("  no script in %s to change for the warm run\n", frontend.c_str());
        std::exit(1);
    }
    std::sort(scripts.begin(), scripts.end());
    const fs::path changed = scripts[scripts.size() / 2].second;
    std::printf("(b) generator on %ju files, %.1f MB, quality %d, %u cores\n", files, total / 1e6, quality,
                std::max(1u, std::thread::hardware_concurrency()));

    fs::remove_all(work);
    fs::create_directories(work);
    const double cpu_before = children_cpu_seconds();
    const double cold = run_generator(generator, frontend, work, quality);
    const double cold_cpu = children_cpu_seconds() - cpu_before;

    const std::vector<std::uint8_t> original = read_file(changed);
    std::ofstream(changed, std::ios::app) << "\n// changed for the warm run\n";
    const double warm = run_generator(generator, frontend, work, quality);
    std::ofstream(changed, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(original.data()), static_cast<std::streamsize>(original.size()));

    const std::vector<std::uint8_t> content = read_file(largest);
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()));
    std::size_t size = out.size();
    const auto t = Clock::now();
    BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, content.size(), content.data(), &size, out.data());
    const double alone = seconds_since(t);

    std::printf("  cold %.2f s   warm (%s changed) %.2f s (target <= 5 s)\n", cold,
                changed.filename().c_str(), warm);
    std::printf("  largest file %s (%.1f MB) alone %.2f s   cold / largest %.2f (target <= 1.2)\n",
                largest.filename().c_str(), content.size() / 1e6, alone, cold / alone);
    // No schedule beats the larger of the longest file and the total work spread over all
    // cores; at low qualities the second is the limit.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const double bound = std::max(alone, cold_cpu / cores);
    std::printf("  cold used %.1f processor-seconds; parallel limit %.2f s; cold / limit %.2f\n", cold_cpu, bound,
                cold / bound);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_assets <generator> <front-end folder> <work folder> <quality>\n");
        return 2;
    }
    const kivo::context::EmbeddedAssets assets = kivo::context::embedded_assets();
    std::printf("(a) get() against a bare one-shot decode (median of interleaved rounds)\n");
    bench_get(assets, "/assets/app.js", 400);
    bench_get(assets, "/assets/engine.wasm", 30);
    bench_generator(argv[1], argv[2], argv[3], std::atoi(argv[4]));
    return 0;
}
