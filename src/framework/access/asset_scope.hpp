#pragma once
// Which local files the asset scheme may serve: allow and deny glob patterns over absolute
// paths. The configuration gives the first patterns; a drop on the window adds each dropped
// path. Deny wins over allow.
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "framework/runtime/error.hpp"
#include "framework/access/glob.hpp"

namespace kivo::framework {

class AssetScope {
public:
    // Separators are literal: "*" stays inside one folder, "**" crosses folders.
    static Result<AssetScope> create(std::span<const std::string> allow, std::span<const std::string> deny);

    AssetScope(AssetScope&& other) noexcept;
    AssetScope& operator=(AssetScope&&) = delete;

    // Only absolute paths are considered, after lexical normalisation, so "/a/../b" is judged
    // as "/b" and cannot borrow an allowed prefix.
    bool is_allowed(const std::filesystem::path& path) const;

    // The file itself. Fails on a relative path.
    Result<void> allow_file(const std::filesystem::path& path);
    // The directory and its direct entries, not what lies in its subdirectories. Fails on a
    // relative path.
    Result<void> allow_directory(const std::filesystem::path& path);

    // The pattern that matches exactly `text`: glob metacharacters in it are escaped.
    static std::string escape(std::string_view text);

private:
    AssetScope(std::vector<GlobPattern> allow, std::vector<GlobPattern> deny)
        : allow_(std::move(allow)), deny_(std::move(deny)) {}

    mutable std::mutex mutex_;
    std::vector<GlobPattern> allow_;
    std::vector<GlobPattern> deny_;
};

}  // namespace kivo::framework
