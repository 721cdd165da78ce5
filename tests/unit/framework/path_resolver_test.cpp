// Where the application's data and caches go, from the environment.
#include <gtest/gtest.h>

#include <map>

#include "framework/path_resolver.hpp"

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

}  // namespace
}  // namespace kivo::framework
