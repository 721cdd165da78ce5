/*
 * Derives each of the shell's paths afresh from the app's path resolver on every call; nothing is
 * cached, so settings_dir repeats its folder creation each time it is called.
 */
#include "shell/app_paths.hpp"

#include "framework/runtime/app.hpp"
#include "framework/runtime/fatal.hpp"
#include "framework/storage/file_io.hpp"

namespace kivo::shell {

std::filesystem::path app_data_dir(const framework::App& app) {
    auto dir = app.path().app_data_dir();
    if (!dir) framework::fatal("no app data dir: " + dir.error().message);
    return *dir;
}

std::filesystem::path settings_dir(const framework::App& app) {
    auto dir = app_data_dir(app) / "settings";
    (void)framework::create_dir_all(dir);
    return dir;
}

std::filesystem::path hot_folders_path(const framework::App& app) { return app_data_dir(app) / "hot-folders.json"; }

}  // namespace kivo::shell
