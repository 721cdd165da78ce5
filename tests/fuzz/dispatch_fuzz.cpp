// The page-command dispatcher with any command name and any argument bytes, JSON text or a raw
// body. Every call that the dispatcher takes is answered exactly once and every other call not
// at all; answers are JSON, failures JSON strings; what a command reports as saved reads back
// equal, and what it refuses leaves the files as they were.
#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "framework/commands/invoke.hpp"
#include "fuzz_support.hpp"
#include "framework/storage/file_io.hpp"
#include "shell/hot_folder.hpp"
#include "shell/page_args.hpp"
#include "shell/page_commands.hpp"
#include "shell/tool_settings.hpp"

namespace {

namespace fs = std::filesystem;
using kivo::fuzz::require;
using nlohmann::json;

// The six names the dispatcher takes. Selector values 0 to 5 index this array directly, so the
// order decides which byte reaches which command.
constexpr std::array<std::string_view, 6> kCommands = {"get_hot_folders",   "save_hot_folders",  "get_tool_settings",
                                                       "save_tool_settings", "save_batch_output", "ensure_output_dir"};

// One application with the hot-folder state managed and the page commands installed, built on the
// first input and kept for the whole process. Every input therefore sees the files and state
// earlier inputs left behind, unless a branch below cleans up.
struct World {
    kivo::fuzz::TempApp<kivo::shell::HotFolderState> app{kivo::shell::page_commands()};
    fs::path work;
    World() {
        // Output paths are relative to the current folder, so the commands write inside ours.
        work = app.root() / "work";
        fs::create_directories(work);
        fs::current_path(work);
    }
};

// Lazily built on first use, so the temporary folder and the change of current folder happen only
// when fuzzing starts.
World& world() {
    static World w;
    return w;
}

struct Answer {
    bool handled = false;
    int answers = 0;
    bool ok = false;
    std::string text;
};

// The responder counts its calls and keeps the last ok flag and text. Answer and declined are
// declared before call, so they outlive it: call is destroyed first when the function returns, and
// a reply sent then still finds them.
Answer dispatch(std::string name, kivo::framework::InvokeBody body) {
    Answer answer;
    bool declined = false;  // outlives the call, whose responder may still speak as it goes
    kivo::framework::Invocation call;
    call.name = std::move(name);
    call.body = std::move(body);
    call.responder = kivo::framework::Responder([&answer, &declined](bool ok, std::string text) {
        if (declined) return;  // the framework's own "not found", sent as the responder is dropped
        ++answer.answers;
        answer.ok = ok;
        answer.text = std::move(text);
    });
    answer.handled = world().app.handle().dispatch_page_command(call);
    // A declined call must not have answered yet; setting declined afterwards mutes the reply that
    // comes when the invocation is dropped at return.
    if (!answer.handled) {
        require(answer.answers == 0, "a declined call is not answered", call.name);
        declined = true;
    }
    return answer;
}

// A missing file reads as a marker rather than an empty string, so a file that appears empty still
// compares unequal to one that is absent.
std::string file_or_none(const fs::path& path) {
    auto text = kivo::framework::read_regular_file(path);
    return text ? *text : std::string("\x01<none>");
}

// A path the fuzzer may write at: below the current folder, so nothing outside it is touched.
bool stays_inside(std::string_view path) {
    // Empty and absolute paths are refused. Each slash-separated segment is then checked, so
    // "a/../b" fails on its second segment while "a/..b" passes.
    if (path.empty() || path.front() == '/') return false;
    std::string_view rest = path;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        if (rest.substr(0, slash) == "..") return false;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return path.size() < 512;
}

// Errors are ignored through ec. This empties the work folder so the next is_empty check sees only
// that run's output.
void clear_folder(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);
}

// Each variant must differ from every known name, so the dispatcher has to decline it. For
// example, case 0 turns "get_hot_folders" into "Get_hot_folders", and the default case turns
// "ensure_output_dir" into "ensure_output_di".
std::string near_miss(std::string_view name, std::uint8_t how) {
    std::string variant(name);
    switch (how % 4) {
        case 0: variant[0] = static_cast<char>(variant[0] - 32); break;  // letter case
        case 1: variant += ' '; break;                                   // a trailing blank
        case 2: variant.insert(0, "shell|"); break;                      // an extension's key
        default: variant.pop_back(); break;
    }
    return variant;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& w = world();
    kivo::fuzz::Fields in(data, size);
    const std::uint8_t selector = in.byte();
    std::string name;
    // The low three bits choose the name: 0 to 5 a known command, 6 a free name up to a newline,
    // and 7 a near miss driven by two more bytes.
    switch (selector & 7) {
        case 6: name = std::string(in.until('\n')); break;
        case 7: name = near_miss(kCommands[in.byte() % kCommands.size()], in.byte()); break;
        default: name = std::string(kCommands[selector & 7]);
    }
    const bool raw = (selector & 8) != 0;
    const std::string payload(in.rest());
    // A fresh body is made for each use, since the one passed to dispatch is moved into the
    // invocation.
    auto body = [&] { return raw ? kivo::framework::InvokeBody::bytes(payload) : kivo::framework::InvokeBody::json(payload); };
    // The decoder keeps views into the body's text, so the body it reads must outlive it.
    const kivo::framework::InvokeBody decoded_body = body();

    const bool known = std::find(kCommands.begin(), kCommands.end(), name) != kCommands.end();
    const auto hot_file = w.app.app_dir() / "hot-folders.json";
    // The world's application manages this state, and the snapshot and comparisons below
    // dereference it.
    auto* state = w.app.registry().try_get<kivo::shell::HotFolderState>();

    // The arguments as the command itself will decode them.
    kivo::shell::PageArgs args(name, decoded_body, name == "save_batch_output" ? "data" : "");
    auto path = args.string("path");
    // An output path that could leave the work folder skips the input. A missing path still runs,
    // and the command must then refuse it.
    if ((name == "save_batch_output" || name == "ensure_output_dir") && path && !stays_inside(*path)) return 0;
    auto tool = args.string("tool");
    const bool slug = tool && kivo::shell::is_tool_slug(*tool);
    const fs::path settings_file = slug ? w.app.app_dir() / "settings" / (*tool + ".json") : fs::path();

    // Snapshots taken before the call, so each branch can show that a read or a refusal changed
    // nothing.
    const std::string hot_before = file_or_none(hot_file);
    const auto state_before = state->folders;
    const std::string settings_before = slug ? file_or_none(settings_file) : std::string();

    Answer answer = dispatch(name, body());

    // Near misses and free names must be declined; each of the six exact names must be taken.
    require(answer.handled == known, "exactly the six names are taken", name);
    require(answer.answers == (answer.handled ? 1 : 0), "a taken call has exactly one answer", name);
    if (!answer.handled) return 0;
    // Parsed without exceptions: invalid JSON yields a discarded value instead of throwing.
    json value = json::parse(answer.text, nullptr, false);
    require(!value.is_discarded(), "every answer is JSON", answer.text);
    if (!answer.ok) require(value.is_string() && !value.get<std::string>().empty(), "a failure is a JSON string", answer.text);

    // No command but save_hot_folders may touch the hot-folder file or the managed list.
    if (name != "save_hot_folders") {
        require(file_or_none(hot_file) == hot_before, "only save_hot_folders writes the hot-folder file", name);
        require(state->folders == state_before, "only save_hot_folders changes the managed list", name);
    }

    if (name == "get_hot_folders") {
        require(answer.ok, "get_hot_folders never fails", answer.text);
        require(answer.text == kivo::shell::hot_folders_compact(kivo::shell::load_hot_folders(w.app.handle())),
                "get_hot_folders answers the stored list", answer.text);
    } else if (name == "save_hot_folders") {
        if (answer.ok) {
            require(answer.text == "null", "a save answers null", answer.text);
            require(kivo::shell::load_hot_folders(w.app.handle()) == state->folders,
                    "the saved list reads back as the managed list", payload);
            require(file_or_none(hot_file) == kivo::shell::hot_folders_pretty(state->folders),
                    "the file holds the pretty form of the saved list", payload);
        } else {
            require(file_or_none(hot_file) == hot_before, "a refused save leaves the file", payload);
            require(state->folders == state_before, "a refused save leaves the managed list", payload);
        }
    } else if (name == "get_tool_settings") {
        // The read succeeds exactly when the tool argument is a valid slug, so a missing or
        // malformed tool must fail.
        require(answer.ok == slug, "get_tool_settings fails exactly for a bad tool argument", payload);
        if (slug) require(file_or_none(settings_file) == settings_before, "a read changes no settings file", *tool);
    } else if (name == "save_tool_settings") {
        auto settings = args.value("settings");
        require(!answer.ok || (slug && settings), "a save needs a slug and a value", payload);
        if (answer.ok) {
            // Reads the settings back through the dispatcher itself, then removes the file so
            // later inputs start without it.
            Answer back = dispatch("get_tool_settings", kivo::framework::InvokeBody::json(json{{"tool", *tool}}.dump()));
            require(back.ok && json::parse(back.text, nullptr, false) == *settings,
                    "saved settings read back equal", payload + "\n->\n" + back.text);
            std::error_code ec;
            fs::remove(settings_file, ec);
        } else if (slug) {
            require(file_or_none(settings_file) == settings_before, "a refused save leaves the settings file", payload);
        }
    } else if (name == "save_batch_output") {
        if (answer.ok) {
            require(path.has_value(), "a written file had a path", payload);
            require(path->find('\0') == std::string::npos, "a path with a NUL byte is refused", *path);
            // A fresh decoder over the same body gives the bytes to compare, leaving args as it
            // was.
            kivo::shell::PageArgs again(name, decoded_body, "data");
            auto bytes = again.take_bytes("data");
            require(bytes.has_value() && file_or_none(*path) == *bytes, "the file holds exactly the bytes sent", payload);
        } else if (!path || !args.member_text("data") || !kivo::shell::PageArgs(name, decoded_body, "data").take_bytes("data")) {
            require(fs::is_empty(w.work), "bad arguments create no folder and no file", payload);
        }
        clear_folder(w.work);
    } else if (name == "ensure_output_dir") {
        if (answer.ok) {
            // The expected text is dumped with the replace handler, so a path that is not valid
            // UTF-8 is compared without throwing.
            require(path.has_value() && answer.text == json(*path).dump(-1, ' ', false, json::error_handler_t::replace), "the answer is the path as given", answer.text);
            require(path->find('\0') == std::string::npos, "a path with a NUL byte is refused", *path);
            // An empty path is accepted without a folder check.
            require(path->empty() || fs::is_directory(*path), "the folder exists", *path);
        } else if (!path) {
            require(fs::is_empty(w.work), "bad arguments create no folder", payload);
        }
        clear_folder(w.work);
    }
    return 0;
}
