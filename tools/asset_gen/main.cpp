// Builds the asset table of a front-end folder: one Brotli stream per file, a one-probe
// index over the keys, and the script hashes of the .js and .mjs files.
//
//   kivo_asset_gen --frontend DIR --quality Q --out DIR --symbol NAME [--cache DIR] [--depfile FILE]
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "compression.hpp"
#include "frontend_walk.hpp"
#include "perfect_index.hpp"
#include "table_writer.hpp"

namespace fs = std::filesystem;

namespace {

// Command-line mistakes end with status 2, while failures of the build steps end with status 1
// through failed below.
int usage(const char* why) {
    std::fprintf(stderr,
                 "asset table: %s\n"
                 "usage: kivo_asset_gen --frontend DIR --quality 0-11 --out DIR --symbol NAME"
                 " [--cache DIR] [--depfile FILE]\n",
                 why);
    return 2;
}

int failed(const kivo::framework::Error& e) {
    std::fprintf(stderr, "asset table: %s\n", e.message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<fs::path> frontend, out_dir, cache, depfile;
    std::optional<int> quality;
    std::string symbol;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Every option takes a value, so an option given last with nothing after it is refused
        // here; an option given twice keeps the later value.
        if (i + 1 >= argc) return usage(("missing value after " + std::string(arg)).c_str());
        const char* value = argv[++i];
        if (arg == "--frontend") {
            frontend = value;
        } else if (arg == "--out") {
            out_dir = value;
        } else if (arg == "--cache") {
            cache = value;
        } else if (arg == "--depfile") {
            depfile = value;
        } else if (arg == "--symbol") {
            symbol = value;
        } else if (arg == "--quality") {
            int q = -1;
            const std::string_view v = value;
            // The end test refuses trailing text: for "9x" the parse stops before "x" and the
            // value is refused; "-1" parses but fails the range test.
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), q);
            if (ec != std::errc{} || end != v.data() + v.size() || q < 0 || q > 11) {
                return usage("the quality must be a whole number from 0 to 11");
            }
            quality = q;
        } else {
            return usage(("unknown option " + std::string(arg)).c_str());
        }
    }
    // --cache and --depfile are optional; the other four must be given, and an empty --symbol
    // counts as missing.
    if (!frontend || !out_dir || !quality || symbol.empty()) return usage("missing option");

    // The steps run in order (listing, compression, index, output), and the first failure ends the
    // program before anything is written to the output folder.
    auto listing = kivo::tools::walk_frontend(*frontend);
    if (!listing) return failed(listing.error());

    kivo::tools::CompressionStats stats;
    auto compressed = kivo::tools::compress_all(listing->files, *quality, cache, stats);
    if (!compressed) return failed(compressed.error());

    std::vector<std::string> keys;
    keys.reserve(listing->files.size());
    // Keys are taken in listing order, so position i in the index result matches
    // listing->files[i].
    for (const auto& f : listing->files) keys.push_back(f.key);
    auto index = kivo::tools::build_index(keys);
    if (!index) return failed(index.error());

    std::error_code ec;
    // An existing folder is not an error here; only a failure to create a missing one is.
    fs::create_directories(*out_dir, ec);
    if (ec) return failed({"io", "cannot create " + out_dir->string() + ": " + ec.message()});
    // A missing --depfile becomes an empty path, which write_table takes to mean no dependency
    // file.
    kivo::tools::TableOutputs outputs{*out_dir / "asset_blob.bin", *out_dir / "asset_blob.S",
                                      *out_dir / "asset_table.cpp", depfile.value_or(fs::path{}), symbol};
    if (auto r = kivo::tools::write_table(outputs, *listing, *compressed, *index); !r) return failed(r.error());

    // Totals for the report: the bytes of the stored streams against the unpacked lengths they
    // stand for.
    std::uint64_t packed = 0, unpacked = 0;
    for (const auto& f : *compressed) {
        packed += f.stream.size();
        unpacked += f.unpacked_length;
    }
    std::printf("asset table: %zu files from %s, %llu bytes stored for %llu (%zu compressed, %zu from the cache)\n",
                listing->files.size(), frontend->string().c_str(), static_cast<unsigned long long>(packed),
                static_cast<unsigned long long>(unpacked), stats.compressed, stats.reused);
    return 0;
}
