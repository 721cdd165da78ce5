// The generator as the build runs it: a separate program, its outputs and its messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "fixture.hpp"

namespace {

namespace fs = std::filesystem;

// The outcome of one generator run: status is the exit code, or -1 when the process did not exit
// normally, and out and err hold what it wrote to its standard output and error.
struct GenRun {
    int status;
    std::string out;
    std::string err;
};

// Reads a whole file byte for byte. A file that cannot be opened yields an empty string, so a
// missing output reads as empty rather than failing the helper.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Generator : public ::testing::Test {
protected:
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so each test gets its
    // own folder for outputs, caches and captured streams.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "kivo-asset-gen-XXXXXX").string();
        // A fatal failure in SetUp stops the test before its body runs, so no test works in an
        // unnamed folder.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(dir_, ec);
    }

    // Runs the generator through the shell with quality 5 and symbol blob fixed. extra is pasted
    // in unquoted, so callers must quote any paths in it themselves. Both streams go to the same
    // two files in dir_, so each run overwrites the text the previous run captured.
    GenRun run(const fs::path& frontend, const fs::path& out, const std::string& extra = "") {
        const std::string command = std::string("'") + KIVO_ASSET_GEN + "' --frontend '" + frontend.string() +
                                    "' --quality 5 --symbol blob --out '" + out.string() + "' " + extra + " >'" +
                                    (dir_ / "stdout").string() + "' 2>'" + (dir_ / "stderr").string() + "'";
        // std::system returns a wait status, not the exit code, so WIFEXITED and WEXITSTATUS
        // unpack it.
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(dir_ / "stdout"), read_text(dir_ / "stderr")};
    }

    fs::path dir_;
};

// Three runs of the same folder: one without a cache, one that fills an empty cache, and one that
// reads it back. All three must write identical blobs and tables.
TEST_F(Generator, SameFolderGivesTheSameBytesWithOrWithoutCache) {
    const fs::path cache = dir_ / "cache";
    const std::string with_cache = "--cache '" + cache.string() + "' --depfile '" + (dir_ / "dep").string() + "'";
    const GenRun fresh = run(kivo::test::fixture_dir(), dir_ / "a");
    const GenRun cold = run(kivo::test::fixture_dir(), dir_ / "b", with_cache);
    const GenRun warm = run(kivo::test::fixture_dir(), dir_ / "c", with_cache);
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    ASSERT_EQ(cold.status, 0) << cold.err;
    ASSERT_EQ(warm.status, 0) << warm.err;
    const std::size_t files = kivo::test::fixture_keys().size();
    // The cold run starts from an empty cache, so its summary must not report zero files
    // compressed.
    EXPECT_EQ(cold.out.find("(0 compressed"), std::string::npos) << cold.out;
    // The warm run must take every fixture file from the cache. With 12 fixture files, for
    // example, the summary must read "(0 compressed, 12 from the cache)".
    EXPECT_NE(warm.out.find("(0 compressed, " + std::to_string(files) + " from the cache)"), std::string::npos) << warm.out;

    for (const char* name : {"asset_blob.bin", "asset_table.cpp"}) {
        const std::string a = read_text(dir_ / "a" / name);
        EXPECT_FALSE(a.empty()) << name;
        EXPECT_EQ(a, read_text(dir_ / "b" / name)) << name;
        EXPECT_EQ(a, read_text(dir_ / "c" / name)) << name;
    }
    // The assembler file differs only in where the blob lies.
    std::string asm_a = read_text(dir_ / "a" / "asset_blob.S");
    std::string asm_b = read_text(dir_ / "b" / "asset_blob.S");
    // Only the first occurrence of the b folder's path is swapped for a's. The assembler text may
    // therefore name its output folder once at most for the two files to compare equal.
    asm_b.replace(asm_b.find((dir_ / "b").string()), (dir_ / "b").string().size(), (dir_ / "a").string());
    EXPECT_EQ(asm_a, asm_b);
    // The blob must be pulled in by .incbin, placed in read-only data, and marked as needing no
    // executable stack.
    EXPECT_NE(asm_a.find(".incbin"), std::string::npos);
    EXPECT_NE(asm_a.find(".note.GNU-stack"), std::string::npos);
    EXPECT_NE(asm_a.find(".rodata"), std::string::npos);

    // The dependency file names every file and folder, so adding, removing or changing one
    // makes the table again.
    const std::string dep = read_text(dir_ / "dep");
    for (const std::string& key : kivo::test::fixture_keys()) {
        // Keys start with a slash, which is dropped to rebuild each file's path under the fixture
        // folder.
        EXPECT_NE(dep.find((kivo::test::fixture_dir() / key.substr(1)).string()), std::string::npos) << key;
    }
    // The trailing space matches the folder's own entry. A file beneath the folder would continue
    // the path with a slash instead.
    EXPECT_NE(dep.find((kivo::test::fixture_dir() / "tools" / "merge-pdf").string() + " "), std::string::npos);
}

// A second cached run must find everything in the cache and remove an entry the table does not
// use. A file whose name is not shaped like an entry is left alone.
TEST_F(Generator, TheCacheKeepsOnlyWhatTheTableUses) {
    const fs::path cache = dir_ / "cache";
    const std::string with_cache = "--cache '" + cache.string() + "'";
    ASSERT_EQ(run(kivo::test::fixture_dir(), dir_ / "a", with_cache).status, 0);
    // Shaped like a cache entry: 64 characters followed by .br.
    const fs::path stale = cache / (std::string(64, 'a') + ".br");
    const fs::path foreign = cache / "notes.txt";
    std::ofstream(stale) << "old stream";
    std::ofstream(foreign) << "not ours";
    // Reuses the same output folder, so the run is measured only by its summary and by what is
    // left in the cache.
    const GenRun again = run(kivo::test::fixture_dir(), dir_ / "a", with_cache);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("(0 compressed"), std::string::npos) << again.out;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(foreign));
}

// Three unusable inputs: a path that does not exist, a tree of folders with no files, and a plain
// file. Each must fail, name the path and the reason, and leave no table.
TEST_F(Generator, AMissingOrEmptyFolderFailsNamingIt) {
    const fs::path missing = dir_ / "no-such-frontend";
    const fs::path empty = dir_ / "empty-frontend";
    // Nested folders alone must count as holding no files, so the generator has to count files
    // rather than entries.
    fs::create_directories(empty / "only" / "folders");
    const fs::path plain_file = dir_ / "a-file";
    std::ofstream(plain_file) << "x";
    struct Case {
        fs::path folder;
        const char* says;
    };
    for (const Case& c : {Case{missing, "does not exist"}, Case{empty, "holds no files"},
                          Case{plain_file, "is not a folder"}}) {
        const GenRun r = run(c.folder, dir_ / "out");
        EXPECT_NE(r.status, 0) << c.folder;
        EXPECT_NE(r.err.find(c.folder.string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // A failed run must not leave a table that a build could pick up.
        EXPECT_FALSE(fs::exists(dir_ / "out" / "asset_table.cpp")) << c.folder;
    }
}

// Links are followed to folders as to files, inside the front end or out of it, and every
// file is keyed by its path through the link.
TEST_F(Generator, FollowsSymbolicLinksToFoldersAndFiles) {
    // The front end holds an absolute link to a folder outside it, a relative link to a folder
    // inside it, a link to an outside file, and a dangling link.
    const fs::path front = dir_ / "front";
    fs::create_directories(front / "real");
    fs::create_directories(dir_ / "outside");
    std::ofstream(front / "index.html") << "<!doctype html>";
    std::ofstream(front / "real" / "page.html") << "<p>page</p>";
    std::ofstream(dir_ / "outside" / "o.js") << "export {};";
    fs::create_directory_symlink(dir_ / "outside", front / "linked");
    fs::create_directory_symlink("real", front / "alias");
    fs::create_symlink(dir_ / "outside" / "o.js", front / "file-link.js");
    // The run must still succeed and count 5 files: index.html, real/page.html, alias/page.html,
    // linked/o.js and file-link.js. The dangling link adds nothing.
    fs::create_symlink(dir_ / "nowhere", front / "dangling");

    const GenRun r = run(front, dir_ / "out", "--depfile '" + (dir_ / "dep").string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("asset table: 5 files"), std::string::npos) << r.out;
    const std::string table = read_text(dir_ / "out" / "asset_table.cpp");
    const std::string dep = read_text(dir_ / "dep");
    for (const char* key : {"/index.html", "/real/page.html", "/alias/page.html", "/linked/o.js", "/file-link.js"}) {
        // The table writes each key as a string literal opening an entry, so the search looks for
        // {" followed by the key and a closing quote.
        EXPECT_NE(table.find(std::string("{\"") + key + "\""), std::string::npos) << key;
        // key + 1 skips the leading slash, so the dependency path runs through the link rather
        // than through its target.
        EXPECT_NE(dep.find((front / (key + 1)).string()), std::string::npos) << key;
    }
    // A change inside a linked folder makes the table again.
    EXPECT_NE(dep.find((front / "linked").string() + " "), std::string::npos) << dep;
}

// Each loop shape must make the run fail, name one of its links in the error, and leave no table.
TEST_F(Generator, ALinkThatLoopsFailsNamingIt) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::vector<const char*> links;  // either may be met first
    };
    const Case cases[] = {
        {"to itself", [](const fs::path& f) { fs::create_symlink("self", f / "self"); }, {"self"}},
        {"two links to each other",
         [](const fs::path& f) {
             fs::create_symlink("b", f / "a");
             fs::create_symlink("a", f / "b");
         },
         {"a", "b"}},
        {"back to a folder above it",
         [](const fs::path& f) {
             fs::create_directories(f / "sub");
             // sub/up points back to the front end itself, so following it would reach sub again
             // and again without end.
             fs::create_directory_symlink("..", f / "sub" / "up");
         },
         {"sub/up"}},
        {"back to the front end's own folder", [](const fs::path& f) { fs::create_directory_symlink(f, f / "root"); }, {"root"}},
    };
    // Each case rebuilds the front end and clears the output, so links left by one case cannot
    // feed the next.
    for (const Case& c : cases) {
        const fs::path front = dir_ / "front";
        fs::remove_all(front);
        fs::remove_all(dir_ / "out");
        fs::create_directories(front);
        std::ofstream(front / "index.html") << "<!doctype html>";
        c.make(front);
        const GenRun r = run(front, dir_ / "out");
        EXPECT_NE(r.status, 0) << c.name;
        bool named = false;
        // The trailing space stops one link's path from matching a longer path that merely begins
        // with it.
        for (const char* link : c.links) named |= r.err.find("symbolic link " + (front / link).string() + " ") != std::string::npos;
        EXPECT_TRUE(named) << c.name << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir_ / "out" / "asset_table.cpp")) << c.name;
    }
}

// The command already carries --quality 5. This passes 12 after it and expects a failure whose
// message mentions quality.
TEST_F(Generator, RejectsAQualityOutOfRange) {
    const GenRun r = run(kivo::test::fixture_dir(), dir_ / "out", "--quality 12");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("quality"), std::string::npos) << r.err;
}

}  // namespace
