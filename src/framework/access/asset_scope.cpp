/*
 * Keeps compiled allow and deny glob lists over absolute paths and decides whether a path may be
 * served. create compiles the first patterns with literal separators. allow_file and
 * allow_directory later append escaped patterns, so an added path matches only itself, plus its
 * direct entries for a directory. Each check normalises the path first, then tests deny before
 * allow, under the same mutex that the additions take.
 */
#include "framework/access/asset_scope.hpp"

#include <algorithm>
#include <optional>

namespace kivo::framework {
namespace {

// The absolute, lexically normal form of `path` without a trailing separator, or nothing for
// a relative path.
std::optional<std::string> normal_absolute(const std::filesystem::path& path) {
    // A relative path yields nothing, so is_allowed refuses it and the allow methods fail.
    if (!path.is_absolute()) return std::nullopt;
    // Example: "/a//b/./c/" normalises to "/a/b/c/", and the loops below leave "/a/b/c". The size
    // check keeps the root "/" as it is.
    std::string text = path.lexically_normal().string();
    // POSIX gives a leading "//" a meaning of its own; lexical normalisation keeps it, the
    // file system treats it as "/".
    while (text.size() > 1 && text[0] == '/' && text[1] == '/') text.erase(0, 1);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

Result<std::vector<GlobPattern>> compile_all(std::span<const std::string> patterns) {
    std::vector<GlobPattern> out;
    out.reserve(patterns.size());
    for (const auto& p : patterns) {
        auto g = GlobPattern::compile(p, /*literal_separator=*/true);
        // The first pattern that fails to compile fails the whole list, and nothing partial is
        // returned.
        if (!g) return std::unexpected(g.error());
        out.push_back(std::move(*g));
    }
    return out;
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view text) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const GlobPattern& g) { return g.matches(text); });
}

}  // namespace

Result<AssetScope> AssetScope::create(std::span<const std::string> allow, std::span<const std::string> deny) {
    auto a = compile_all(allow);
    if (!a) return std::unexpected(a.error());
    auto d = compile_all(deny);
    if (!d) return std::unexpected(d.error());
    return AssetScope(std::move(*a), std::move(*d));
}

// A mutex cannot move, so the new object keeps a fresh one. Only the two lists move, and they are
// taken under the source's lock.
AssetScope::AssetScope(AssetScope&& other) noexcept {
    std::lock_guard lock(other.mutex_);
    allow_ = std::move(other.allow_);
    deny_ = std::move(other.deny_);
}

std::string AssetScope::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Example: "/tmp/a[1]*" becomes "/tmp/a\[1\]\*", which matches only that literal name.
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

bool AssetScope::is_allowed(const std::filesystem::path& path) const {
    auto text = normal_absolute(path);
    if (!text) return false;
    std::lock_guard lock(mutex_);
    // Deny is tested first, so a path that is both allowed and denied is refused. An empty allow
    // list refuses every path.
    return !any_matches(deny_, *text) && any_matches(allow_, *text);
}

Result<void> AssetScope::allow_file(const std::filesystem::path& path) {
    auto text = normal_absolute(path);
    if (!text) return fail("scope", "not an absolute path: " + path.string());
    // Compiling happens outside the lock; only the append is guarded.
    auto file = GlobPattern::compile(escape(*text), true);
    if (!file) return std::unexpected(file.error());
    std::lock_guard lock(mutex_);
    allow_.push_back(std::move(*file));
    return {};
}

Result<void> AssetScope::allow_directory(const std::filesystem::path& path) {
    auto text = normal_absolute(path);
    if (!text) return fail("scope", "not an absolute path: " + path.string());
    std::string dir = escape(*text);
    auto itself = GlobPattern::compile(dir, true);
    // The root's entries are "/name", not "//name".
    auto entries = GlobPattern::compile(dir == "/" ? "/*" : dir + "/*", true);
    if (!itself) return std::unexpected(itself.error());
    if (!entries) return std::unexpected(entries.error());
    std::lock_guard lock(mutex_);
    allow_.push_back(std::move(*itself));
    allow_.push_back(std::move(*entries));
    return {};
}

}  // namespace kivo::framework
