/*
 * Resolves per-application data and cache directories under the XDG rules, reading the environment
 * through a replaceable lookup. The one-argument constructor uses the process environment.
 */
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

Result<std::filesystem::path> PathResolver::xdg_dir(const char* variable, std::initializer_list<const char*> below_home) const {
    // The XDG rule: an unset, empty or relative variable means the default below HOME.
    if (auto xdg = getenv_(variable); xdg && !xdg->empty() && xdg->front() == '/')
        return std::filesystem::path(*xdg) / identifier_;
    // For example, with XDG_DATA_HOME unset, HOME=/home/u and identifier app, app_data_dir gives
    // /home/u/.local/share/app.
    if (auto home = getenv_("HOME"); home && !home->empty() && home->front() == '/') {
        std::filesystem::path dir(*home);
        for (const char* part : below_home) dir /= part;
        return dir / identifier_;
    }
    // A relative HOME counts as unset, so it also ends in this error.
    return fail("path", std::string("neither ") + variable + " nor HOME names an absolute folder");
}

Result<std::filesystem::path> PathResolver::app_data_dir() const { return xdg_dir("XDG_DATA_HOME", {".local", "share"}); }

Result<std::filesystem::path> PathResolver::app_cache_dir() const { return xdg_dir("XDG_CACHE_HOME", {".cache"}); }

}  // namespace kivo::framework
