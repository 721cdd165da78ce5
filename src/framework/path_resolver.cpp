#include "framework/path_resolver.hpp"

#include <cstdlib>

namespace kivo::framework {

PathResolver::PathResolver(std::string identifier)
    : PathResolver(std::move(identifier), [](const char* name) -> std::optional<std::string> {
          const char* v = std::getenv(name);
          if (!v) return std::nullopt;
          return std::string(v);
      }) {}

PathResolver::PathResolver(std::string identifier, GetEnv getenv)
    : identifier_(std::move(identifier)), getenv_(std::move(getenv)) {}

Result<std::filesystem::path> PathResolver::app_data_dir() const {
    // The XDG rule: an unset, empty or relative XDG_DATA_HOME means the default below HOME.
    if (auto xdg = getenv_("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/')
        return std::filesystem::path(*xdg) / identifier_;
    if (auto home = getenv_("HOME"); home && !home->empty() && home->front() == '/')
        return std::filesystem::path(*home) / ".local" / "share" / identifier_;
    return fail("path", "neither XDG_DATA_HOME nor HOME names an absolute folder");
}

}  // namespace kivo::framework
