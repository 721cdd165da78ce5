/*
 * Writes the generated outputs of an asset table from the listing, the compressed streams and the
 * index. write_table lays the streams into one blob in row order. It emits a C++ source holding
 * the rows, the displacements and the script hashes, and an assembler file that pulls the blob in
 * with .incbin under the given symbol. Every output goes through write_if_changed, and the blob is
 * written before the assembler file and the source that refer to it. A dependency file, when one
 * is asked for, comes last and names the source as its target.
 */
#include "table_writer.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace kivo::tools {

namespace fs = std::filesystem;
using framework::fail;
using framework::Result;

namespace {

// Leaves an unchanged output untouched, so its time stamp stays and nothing that depends on
// it is rebuilt.
Result<void> write_if_changed(const fs::path& path, const std::string& data) {
    std::error_code size_ec;
    // Only a file of the same size is read back for comparison; a missing file sets the error code
    // and goes straight to writing.
    if (fs::file_size(path, size_ec) == data.size() && !size_ec) {
        std::ifstream in(path, std::ios::binary);
        std::string old(data.size(), '\0');
        if (in.read(old.data(), static_cast<std::streamsize>(old.size())) && old == data) return {};
    }
    // The data goes to a temporary file that is then renamed over the output, so a failed write
    // never leaves a partly written output under its real name.
    const fs::path tmp = path.string() + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return fail("io", "cannot write " + tmp.string() + ": " + framework::os_error_text(errno));
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // errno is saved before fclose can change it.
    const int err = errno;
    if (std::fclose(f) != 0 || !ok) {
        std::error_code ec;
        fs::remove(tmp, ec);
        return fail("io", "cannot write " + tmp.string() + ": " + framework::os_error_text(err));
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) return fail("io", "cannot write " + path.string() + ": " + ec.message());
    return {};
}

// A C++ string literal; octal escapes cannot run into the characters that follow them.
std::string literal(std::string_view text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '.' || c == '_' || c == '-' || c == ' ';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            // Each escape has exactly three octal digits, so a following digit is never read into
            // it: a quote followed by 7 becomes \0427, not a longer escape.
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string assembler_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Only quote and backslash are escaped, the two characters that would end or change an
        // assembler string.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string depfile_path(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' || c == '#' || c == '\\') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

}  // namespace

Result<void> write_table(const TableOutputs& out, const FrontendListing& listing,
                         const std::vector<CompressedFile>& files, const BuiltIndex& index) {
    const std::size_t n = files.size();
    std::vector<std::size_t> file_at_slot(n);
    // Inverts slot_of, which must give every file a distinct row below n: for slot_of = {2, 0, 1},
    // file_at_slot becomes {1, 2, 0}.
    for (std::size_t i = 0; i < n; ++i) file_at_slot[index.slot_of[i]] = i;

    // Streams lie in the blob in row order, so the blob reads front to back with the table.
    std::string blob;
    std::size_t blob_size = 0;
    for (const CompressedFile& f : files) blob_size += f.stream.size();
    blob.reserve(blob_size);
    std::vector<std::uint64_t> offsets(n);
    for (std::size_t slot = 0; slot < n; ++slot) {
        const CompressedFile& f = files[file_at_slot[slot]];
        // Offsets are kept by file index while the blob grows in row order; for streams of 10 and
        // 4 bytes in rows 0 and 1, the offsets are 0 and 10.
        offsets[file_at_slot[slot]] = blob.size();
        blob.append(reinterpret_cast<const char*>(f.stream.data()), f.stream.size());
    }

    std::ostringstream src;
    src << "// Generated from the front-end folder when the program is built; not to be edited.\n"
        << "#include \"context/embedded_assets.hpp\"\n\n"
        << "extern \"C\" const unsigned char " << out.symbol << "[];\n\n"
        << "namespace {\n\n"
        << "using kivo::context::AssetRow;\n"
        << "using kivo::context::AssetScriptHash;\n"
        << "using Kind = kivo::framework::ScriptHash::Kind;\n\n"
        << "constexpr AssetRow rows[] = {\n";
    for (std::size_t slot = 0; slot < n; ++slot) {
        const std::size_t i = file_at_slot[slot];
        src << "    {" << literal(listing.files[i].key) << ", " << offsets[i] << "u, " << files[i].stream.size()
            << "u, " << files[i].unpacked_length << "u},\n";
    }
    src << "};\n\nconstexpr std::uint32_t displacements[] = {";
    for (std::size_t j = 0; j < index.displacements.size(); ++j) {
        // Twelve numbers per line; the pair d1, d2 of bucket b sits at positions 2b and 2b + 1.
        src << (j % 12 == 0 ? "\n    " : " ") << index.displacements[j] << "u,";
    }
    src << "\n};\n\n";
    std::size_t hash_count = 0;
    for (const CompressedFile& f : files) hash_count += f.script_hash ? 1 : 0;
    // The array is emitted only when some file has a hash, since C++ has no zero-length array;
    // without it, table.global_hashes keeps its default.
    if (hash_count > 0) {
        src << "constexpr AssetScriptHash global_hashes[] = {\n";
        for (const CompressedFile& f : files) {
            if (f.script_hash) src << "    {Kind::Script, " << literal(*f.script_hash) << "},\n";
        }
        src << "};\n\n";
    }
    src << "}  // namespace\n\n"
        << "kivo::context::EmbeddedAssets kivo::context::embedded_assets() {\n"
        << "    AssetTable table;\n"
        << "    table.blob = std::span<const std::uint8_t>(" << out.symbol << ", " << blob.size() << "u);\n"
        << "    table.rows = rows;\n"
        << "    table.index = AssetIndex{" << index.key0 << "ull, " << index.key1 << "ull, displacements, " << n
        << "u};\n";
    if (hash_count > 0) src << "    table.global_hashes = global_hashes;\n";
    // The per-page lists stay empty: they are only needed for a content-security policy,
    // and none is configured.
    src << "    return EmbeddedAssets(table);\n}\n";

    std::ostringstream asm_text;
    asm_text << "/* Generated when the program is built; the compressed front end, read-only. */\n"
             << "    .section .rodata." << out.symbol << ",\"a\",@progbits\n"
             << "    .balign 16\n"
             << "    .globl " << out.symbol << "\n"
             << "    .type " << out.symbol << ", @object\n"
             << out.symbol << ":\n"
             << "    .incbin " << assembler_string(fs::absolute(out.blob).string()) << "\n"
             << "    .size " << out.symbol << ", . - " << out.symbol << "\n"
             << "    .section .note.GNU-stack,\"\",@progbits\n";

    if (auto r = write_if_changed(out.blob, blob); !r) return r;
    if (auto r = write_if_changed(out.assembly, asm_text.str()); !r) return r;
    if (auto r = write_if_changed(out.source, src.str()); !r) return r;
    if (!out.depfile.empty()) {
        // Folders are listed too: adding or removing a file changes its folder's time stamp.
        std::string dep = depfile_path(fs::absolute(out.source).string()) + ":";
        for (const fs::path& folder : listing.folders) dep += " \\\n  " + depfile_path(fs::absolute(folder).string());
        for (const FrontendFile& f : listing.files) dep += " \\\n  " + depfile_path(fs::absolute(f.path).string());
        dep += "\n";
        if (auto r = write_if_changed(out.depfile, dep); !r) return r;
    }
    return {};
}

}  // namespace kivo::tools
