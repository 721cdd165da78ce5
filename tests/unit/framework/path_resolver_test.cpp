// Where the application's data and caches go, from the environment.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>

#include "framework/runtime/path_resolver.hpp"

namespace kivo::framework {
namespace {

TEST(PathResolver, DataAndCacheFollowTheXdgRuleUnderTheIdentifier) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* data;   // "" for an error
        const char* cache;  // "" for an error
    } cases[] = {
        {{{"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}}, "/d/app.kivo.desktop", "/c/app.kivo.desktop"},
        {{{"HOME", "/h"}}, "/h/.local/share/app.kivo.desktop", "/h/.cache/app.kivo.desktop"},
        // Each variable stands for itself: one set does not move the other's folder.
        {{{"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}}, "/d/app.kivo.desktop", "/h/.cache/app.kivo.desktop"},
        {{{"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}}, "/h/.local/share/app.kivo.desktop", "/c/app.kivo.desktop"},
        // Empty or relative values count as unset.
        {{{"XDG_DATA_HOME", ""}, {"XDG_CACHE_HOME", "rel/cache"}, {"HOME", "/h"}},
         "/h/.local/share/app.kivo.desktop", "/h/.cache/app.kivo.desktop"},
        {{{"XDG_CACHE_HOME", "/c"}}, "", "/c/app.kivo.desktop"},
        {{{"HOME", "relative"}}, "", ""},
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        PathResolver paths("app.kivo.desktop", [&](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        });
        auto data = paths.app_data_dir();
        auto cache = paths.app_cache_dir();
        EXPECT_EQ(data ? data->string() : "", c.data) << c.data;
        EXPECT_EQ(cache ? cache->string() : "", c.cache) << c.cache;
        if (!cache) {
            EXPECT_NE(cache.error().message.find("XDG_CACHE_HOME"), std::string::npos);
        }
    }
}

// The base folders a page names, from environments where the standard library's own lookup
// throws (a TMPDIR naming a file, or nothing): each is an error value.
TEST(PathResolver, HomeAndTemporaryFoldersAreErrorsNotExceptions) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kivo-paths-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "tmp");
    { std::ofstream(dir / "file") << "x"; }
    const std::string folder = (dir / "tmp").string(), file = (dir / "file").string(), missing = (dir / "gone").string();
    struct Case {
        std::map<std::string, std::string> env;
        std::string home;  // "" for an error
        std::string temp;  // the folder, or the error's text
        bool temp_ok;
    } cases[] = {
        {{{"HOME", "/h"}, {"TMPDIR", folder}}, "/h", folder, true},
        {{}, "", "/tmp", true},
        // Empty counts as unset; the next variable is asked.
        {{{"TMPDIR", ""}, {"TMP", folder}}, "", folder, true},
        {{{"TMP", file}, {"TEMP", folder}}, "", "temporary folder " + file + ": Not a directory (os error 20)", false},
        {{{"TEMPDIR", folder}}, "", folder, true},
        {{{"TMPDIR", file}}, "", "temporary folder " + file + ": Not a directory (os error 20)", false},
        {{{"TMPDIR", missing}}, "", "temporary folder " + missing + ": No such file or directory (os error 2)", false},
    };
    for (const Case& c : cases) {
        PathResolver paths("app.kivo.desktop", [&](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        });
        auto home = paths.home_dir();
        EXPECT_EQ(home ? home->string() : "", c.home);
        auto temp = paths.temp_dir();
        ASSERT_EQ(temp.has_value(), c.temp_ok) << c.temp;
        EXPECT_EQ(temp ? temp->string() : temp.error().message, c.temp);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kivo::framework
