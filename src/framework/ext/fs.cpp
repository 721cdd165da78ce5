#include "framework/ext/fs.hpp"

#include <system_error>

#include "framework/runtime/app.hpp"
#include "framework/commands/command_args.hpp"
#include "framework/storage/file_io.hpp"

namespace kivo::framework::ext {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::optional<std::string> expand_variable(const App& app, std::string_view pattern) {
    if (!pattern.starts_with("$")) return std::string(pattern);
    size_t end = pattern.find('/');
    std::string_view var = pattern.substr(0, end);
    std::string rest = end == std::string_view::npos ? "" : std::string(pattern.substr(end));
    std::string base;
    if (var == "$APPDATA" || var == "$APPLOCALDATA" || var == "$APPCONFIG" || var == "$APPCACHE" || var == "$APPLOG") {
        auto d = app.path().app_data_dir();
        if (!d) return std::nullopt;
        base = d->string();
    } else if (var == "$HOME") {
        auto home = app.path().home_dir();
        if (!home) return std::nullopt;
        base = home->string();
    } else if (var == "$TEMP") {
        // No usable temporary folder: the entry matches nothing.
        auto temp = app.path().temp_dir();
        if (!temp) return std::nullopt;
        base = temp->string();
    } else {
        return std::nullopt;  // a base directory this desktop does not have: matches nothing
    }
    return base + rest;
}

bool entry_matches(const App& app, const json& entry, const std::string& path) {
    if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string()) return false;
    auto expanded = expand_variable(app, entry["path"].get<std::string>());
    if (!expanded) return false;
    auto glob = GlobPattern::compile(*expanded, true);
    return glob && glob->matches(path);
}

}  // namespace

bool fs_scope_allows(const App& app, const std::vector<const ScopeEntries*>& scopes, const fs::path& path) {
    if (!path.is_absolute()) return false;
    std::string normal = path.lexically_normal().string();
    bool allowed = false;
    for (const ScopeEntries* s : scopes) {
        for (const json& e : s->deny)
            if (entry_matches(app, e, normal)) return false;
        for (const json& e : s->allow) allowed = allowed || entry_matches(app, e, normal);
    }
    return allowed;
}

namespace {

// The path a file-system command is about, once the scopes of the grants that let the call
// through and the extension's global scope admit it.
Result<fs::path> scoped_path(CommandCall& c) {
    auto path_text = c.args.string("path");
    if (!path_text) return std::unexpected(path_text.error());
    std::vector<const ScopeEntries*> scopes;
    const auto& caps = c.app.context().capabilities;
    for (const Grant* g : c.grants)
        if (g->scope_id)
            if (auto it = caps.resolved.command_scopes.find(*g->scope_id); it != caps.resolved.command_scopes.end())
                scopes.push_back(&it->second);
    if (const ScopeEntries* global = caps.global_scope("fs")) scopes.push_back(global);
    fs::path path(*path_text);
    if (!fs_scope_allows(c.app, scopes, path)) return fail("scope", "forbidden path: " + *path_text);
    return path;
}

using FileCommand = CommandResult (*)(const fs::path&, CommandCall&);

// Every command of this extension acts on one path, and only on a path in scope.
Command in_scope(std::string_view name, FileCommand run) {
    return {name, [run](CommandCall& c) -> CommandResult {
                auto path = scoped_path(c);
                if (!path) return std::unexpected(path.error());
                return run(*path, c);
            }};
}

CommandResult exists(const fs::path& path, CommandCall&) {
    std::error_code ec;
    return json(fs::exists(path, ec));
}

CommandResult make_directory(const fs::path& path, CommandCall& c) {
    std::error_code ec;
    const json* opts = c.args.member("options");
    bool recursive = opts && opts->is_object() && opts->contains("recursive") && (*opts)["recursive"].is_boolean() &&
                     (*opts)["recursive"].get<bool>();
    bool ok = recursive ? (fs::create_directories(path, ec), !ec) : fs::create_directory(path, ec);
    if (ec) return os_failure(ec.value());
    if (!ok && !recursive) return fail("io", "File exists (os error 17)");
    return json(nullptr);
}

CommandResult read_dir(const fs::path& path, CommandCall&) {
    std::error_code ec;
    json entries = json::array();
    for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // An entry whose kind cannot be learnt (a link that loops, say) is neither a folder nor
        // a file; it does not fail the listing.
        std::error_code kind;
        entries.push_back({{"name", it->path().filename().string()},
                           {"isDirectory", it->is_directory(kind)},
                           {"isFile", it->is_regular_file(kind)},
                           {"isSymlink", it->is_symlink(kind)}});
    }
    if (ec) return os_failure(ec.value());
    return entries;
}

// The whole file, read without waiting on what is not a regular file: a FIFO or a device at
// the path fails at once with the system's error.
Result<std::string> read_whole(const fs::path& path) { return read_regular_file(path); }

// A file's bytes go back as bytes: a JSON array of them costs a node per byte.
CommandResult read_file(const fs::path& path, CommandCall&) {
    auto bytes = read_whole(path);
    if (!bytes) return std::unexpected(bytes.error());
    return BytesAnswer{std::move(*bytes)};
}

CommandResult read_text_file(const fs::path& path, CommandCall&) {
    auto text = read_whole(path);
    if (!text) return std::unexpected(text.error());
    return json(std::move(*text));
}

// A file that cannot be read says so first; one that can is still not read line by line.
CommandResult read_lines(const fs::path& path, CommandCall&) {
    auto text = read_whole(path);
    if (!text) return std::unexpected(text.error());
    return fail("unknown", "reading a file line by line is not supported");
}

class FsExtension final : public Extension {
public:
    std::string name() const override { return "fs"; }

    CommandTable commands() override {
        return {
            in_scope("exists", exists),
            in_scope("mkdir", make_directory),
            in_scope("read_dir", read_dir),
            in_scope("read_file", read_file),
            in_scope("read_text_file", read_text_file),
            in_scope("read_text_file_lines", read_lines),
            in_scope("read_text_file_lines_next", read_lines),
        };
    }
};

}  // namespace

std::unique_ptr<Extension> make_fs_extension() { return std::make_unique<FsExtension>(); }

}  // namespace kivo::framework::ext
