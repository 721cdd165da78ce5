#pragma once
// Where the application keeps its data: $XDG_DATA_HOME (or ~/.local/share) + the identifier;
// and its caches: $XDG_CACHE_HOME (or ~/.cache) + the identifier.
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "framework/error.hpp"

namespace kivo::framework {

class PathResolver {
public:
    using GetEnv = std::function<std::optional<std::string>(const char*)>;

    explicit PathResolver(std::string identifier);  // reads the process environment
    PathResolver(std::string identifier, GetEnv getenv);

    // The application data directory; an error when neither XDG_DATA_HOME (absolute) nor
    // HOME is set. Creates nothing.
    Result<std::filesystem::path> app_data_dir() const;
    // The application's cache directory: $XDG_CACHE_HOME (or ~/.cache) + the identifier, by the
    // same rule. Creates nothing.
    Result<std::filesystem::path> app_cache_dir() const;
    const std::string& identifier() const { return identifier_; }

private:
    Result<std::filesystem::path> xdg_dir(const char* variable, std::initializer_list<const char*> below_home) const;

    std::string identifier_;
    GetEnv getenv_;
};

}  // namespace kivo::framework
