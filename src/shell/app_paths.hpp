#pragma once
// Where the shell keeps its own files: the application data directory and the two places in it
// that the page commands use.
#include <filesystem>

namespace kivo::framework {
class App;
}

namespace kivo::shell {

// The application data directory. Without one the shell cannot keep anything, so an
// unresolvable directory ends the process ("no app data dir: " + the resolver's reason).
std::filesystem::path app_data_dir(const framework::App& app);

// The data directory's "settings" folder, created with every missing parent. A failure to create
// it is ignored: the read or write that follows meets it and answers for it.
std::filesystem::path settings_dir(const framework::App& app);

// The data directory's "hot-folders.json". Creates nothing.
std::filesystem::path hot_folders_path(const framework::App& app);

}  // namespace kivo::shell
