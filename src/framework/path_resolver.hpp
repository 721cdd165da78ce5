#pragma once
// Where the application keeps its data: $XDG_DATA_HOME (or ~/.local/share) + the identifier.
#include <filesystem>
#include <functional>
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
    const std::string& identifier() const { return identifier_; }

private:
    std::string identifier_;
    GetEnv getenv_;
};

}  // namespace kivo::framework
