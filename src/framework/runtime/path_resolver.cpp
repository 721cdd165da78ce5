/*
 * Resolves the application's data, cache, home and temporary folders from environment variables,
 * and returns error values instead of throwing. Every lookup goes through the stored getenv_
 * callable. The one-argument constructor reads the process environment, and the two-argument one
 * lets a caller supply its own lookup. The data and cache folders share xdg_dir, which appends the
 * identifier either to the XDG variable or to a default below HOME.
 */
#include "framework/runtime/path_resolver.hpp"

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace kivo::framework {

// The default lookup copies the value out, so an unset variable becomes nullopt rather than a null
// pointer.
PathResolver::PathResolver(std::string identifier)
    : PathResolver(std::move(identifier), [](const char* name) -> std::optional<std::string> {
          const char* v = std::getenv(name);
          if (!v) return std::nullopt;
          return std::string(v);
      }) {}

PathResolver::PathResolver(std::string identifier, GetEnv getenv)
    : identifier_(std::move(identifier)), getenv_(std::move(getenv)) {}

Result<std::filesystem::path> PathResolver::xdg_dir(const char* variable,
                                                    std::initializer_list<const char*> below_home) const {
    // The XDG rule: an unset, empty or relative variable means the default below HOME.
    if (auto xdg = getenv_(variable); xdg && !xdg->empty() && xdg->front() == '/')
        return std::filesystem::path(*xdg) / identifier_;
    if (auto home = getenv_("HOME"); home && !home->empty() && home->front() == '/') {
        std::filesystem::path dir(*home);
        for (const char* part : below_home) dir /= part;
        return dir / identifier_;
    }
    return fail("path", std::string("neither ") + variable + " nor HOME names an absolute folder");
}

Result<std::filesystem::path> PathResolver::home_dir() const {
    // Unlike xdg_dir, this accepts any set HOME, even an empty or relative one.
    if (auto home = getenv_("HOME")) return std::filesystem::path(*home);
    return fail("path", "HOME is not set");
}

Result<std::filesystem::path> PathResolver::temp_dir() const {
    std::filesystem::path dir = "/tmp";
    for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        if (auto value = getenv_(variable); value && !value->empty()) {
            dir = *value;
            break;
        }
    }
    std::error_code ec;
    const auto status = std::filesystem::status(dir, ec);
    // A path that exists but is not a folder gets not_a_directory, so both failures produce the
    // same message.
    if (!ec && !std::filesystem::is_directory(status)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) return fail("path", "temporary folder " + dir.string() + ": " + os_error_text(ec.value()));
    return dir;
}

Result<std::filesystem::path> PathResolver::app_data_dir() const {
    return xdg_dir("XDG_DATA_HOME", {".local", "share"});
}

Result<std::filesystem::path> PathResolver::app_cache_dir() const { return xdg_dir("XDG_CACHE_HOME", {".cache"}); }

}  // namespace kivo::framework
