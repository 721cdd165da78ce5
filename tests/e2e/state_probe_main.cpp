// The product's start-up and setup hook; afterwards the hot-folder state is written as JSON to
// the file named by KIVO_STATE_PROBE_OUT, so a test sees what the hook left there.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/runtime/fatal.hpp"
#include "shell/hot_folder.hpp"
#include "shell/setup.hpp"
#include "shell/startup.hpp"

namespace {

kivo::framework::Result<void> probe(kivo::framework::App& app) {
    if (auto r = kivo::shell::setup_handler(app); !r) return r;
    const char* out = std::getenv("KIVO_STATE_PROBE_OUT");
    if (!out || !*out) kivo::framework::fatal("KIVO_STATE_PROBE_OUT is not set");
    auto* state = app.state().try_get<kivo::shell::HotFolderState>();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    bool managed = state != nullptr;
    if (state) {
        std::lock_guard lock(state->mutex);
        for (const auto& f : state->folders)
            list.push_back({{"id", f.id},
                            {"watch_path", f.watch_path},
                            {"tool_slug", f.tool_slug},
                            {"output_subfolder", f.output_subfolder},
                            {"active", f.active}});
    }
    nlohmann::ordered_json doc = {{"managed", managed}, {"folders", list}};
    // Written aside and renamed, so the test never reads half a file.
    std::string tmp = std::string(out) + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << doc.dump(2);
        if (!f.flush()) kivo::framework::fatal("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), out) != 0) kivo::framework::fatal("cannot rename " + tmp);
    return {};
}

}  // namespace

int main() { kivo::shell::run_shell_with(probe); }
