#pragma once
// Where the application keeps its data: $XDG_DATA_HOME (or ~/.local/share) + the identifier;
// its caches: $XDG_CACHE_HOME (or ~/.cache) + the identifier; and the user's base folders that
// pages name (home, temporary files). Every base folder a command or a scope names comes from
// here, and every failure is an error value, never an exception.
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "framework/runtime/error.hpp"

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
    // The user's home folder: HOME as it is set; an error when it is not.
    Result<std::filesystem::path> home_dir() const;
    // The folder for temporary files: the first of TMPDIR, TMP, TEMP and TEMPDIR that is set and
    // not empty, else /tmp; an error when that is not a folder (a file, or nothing there).
    Result<std::filesystem::path> temp_dir() const;
    const std::string& identifier() const { return identifier_; }

private:
    Result<std::filesystem::path> xdg_dir(const char* variable, std::initializer_list<const char*> below_home) const;

    std::string identifier_;
    GetEnv getenv_;
};

}  // namespace kivo::framework
