#include "framework/ext/fs.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "framework/app.hpp"
#include "framework/command_args.hpp"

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
    } else if (var == "$HOME" && std::getenv("HOME")) {
        base = std::getenv("HOME");
    } else if (var == "$TEMP") {
        base = fs::temp_directory_path().string();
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

class FsExtension final : public Extension {
public:
    std::string name() const override { return "fs"; }

    void handle(App& app, std::string_view command, Invocation& inv, const std::vector<const Grant*>& grants) override {
        static constexpr std::string_view known[] = {"exists", "mkdir", "read_dir", "read_file", "read_text_file",
                                                     "read_text_file_lines", "read_text_file_lines_next"};
        bool is_known = false;
        for (auto k : known) is_known = is_known || k == command;
        if (!is_known) return inv.responder.reject(not_found_text(inv.name));

        auto args = CommandArgs::parse(inv);
        if (!args) return inv.responder.reject(args.error().message);
        auto path_text = args->string("path");
        if (!path_text) return inv.responder.reject(path_text.error().message);

        std::vector<const ScopeEntries*> scopes;
        const auto& caps = app.context().capabilities;
        for (const Grant* g : grants)
            if (g->scope_id)
                if (auto it = caps.resolved.command_scopes.find(*g->scope_id); it != caps.resolved.command_scopes.end())
                    scopes.push_back(&it->second);
        if (const ScopeEntries* global = caps.global_scope("fs")) scopes.push_back(global);
        fs::path path(*path_text);
        if (!fs_scope_allows(app, scopes, path)) return inv.responder.reject("forbidden path: " + *path_text);

        if (command == "read_file") {
            // A file's bytes go back as bytes: a JSON array of them costs a node per byte.
            std::ifstream in(path, std::ios::binary | std::ios::ate);
            if (!in) return inv.responder.reject(os_error_text(errno));
            std::streamoff size = in.tellg();
            std::string bytes;
            if (size > 0) {
                // Sized once from the file's length, read in one go; a file still growing gives
                // what it held at the time.
                in.seekg(0);
                // The size asked for, not the one passed in: libstdc++ 12 passes the new capacity.
                bytes.resize_and_overwrite(static_cast<size_t>(size), [&](char* p, size_t) {
                    in.read(p, static_cast<std::streamsize>(size));
                    return static_cast<size_t>(in.gcount());
                });
            } else {
                in.seekg(0);
                bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            return inv.responder.resolve_bytes(std::move(bytes));
        }
        auto r = run(command, path, *args);
        if (r) inv.responder.resolve(*r);
        else inv.responder.reject(r.error().message);
    }

private:
    static Result<json> run(std::string_view command, const fs::path& path, const CommandArgs& args) {
        std::error_code ec;
        if (command == "exists") return json(fs::exists(path, ec));
        if (command == "mkdir") {
            const json* opts = args.member("options");
            bool recursive = opts && opts->is_object() && opts->contains("recursive") &&
                             (*opts)["recursive"].is_boolean() && (*opts)["recursive"].get<bool>();
            bool ok = recursive ? (fs::create_directories(path, ec), !ec) : fs::create_directory(path, ec);
            if (ec) return fail("io", os_error_text(ec.value()));
            if (!ok && !recursive) return fail("io", "File exists (os error 17)");
            return json(nullptr);
        }
        if (command == "read_dir") {
            json entries = json::array();
            for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
                entries.push_back({{"name", it->path().filename().string()},
                                   {"isDirectory", it->is_directory()},
                                   {"isFile", it->is_regular_file()},
                                   {"isSymlink", it->is_symlink()}});
            if (ec) return fail("io", os_error_text(ec.value()));
            return entries;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) return fail("io", os_error_text(errno));
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (command == "read_text_file") return json(bytes);
        return fail("unknown", "reading a file line by line is not supported");
    }
};

}  // namespace

std::unique_ptr<Extension> make_fs_extension() { return std::make_unique<FsExtension>(); }

}  // namespace kivo::framework::ext
