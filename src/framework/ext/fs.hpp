#pragma once
#include <filesystem>
#include <memory>
#include <vector>

#include "framework/runtime/extension.hpp"

namespace kivo::framework::ext {

// File access for pages, confined to the path scopes that the caller's grants and the
// extension's global scope name. Only the read commands and mkdir are carried out.
std::unique_ptr<Extension> make_fs_extension();

// Whether `path` is admitted by the scope entries ({"path": pattern}); deny entries win.
// Patterns may start with a base-directory variable such as $APPDATA or $HOME.
bool fs_scope_allows(const App& app, const std::vector<const ScopeEntries*>& scopes, const std::filesystem::path& path);

}  // namespace kivo::framework::ext
