// The product with the asset scope narrowed to one folder, KIVO_ASSET_SCOPE_DIR (and what lies
// below it): the product itself allows every path, so only a build like this one shows that a
// file outside the scope is refused, whichever loader asks for it.
#include <cstdlib>
#include <string>

#include "context/build_app_context.hpp"
#include "context/embedded_assets.hpp"
#include "framework/runtime/app.hpp"
#include "framework/ext/dialog.hpp"
#include "framework/ext/fs.hpp"
#include "framework/ext/notification.hpp"
#include "framework/ext/shell.hpp"
#include "framework/ext/window_state.hpp"
#include "framework/runtime/fatal.hpp"
#include "shell/hot_folder.hpp"
#include "shell/page_commands.hpp"
#include "shell/setup.hpp"

int main() {
    const char* dir = std::getenv("KIVO_ASSET_SCOPE_DIR");
    if (!dir || !*dir) kivo::framework::fatal("KIVO_ASSET_SCOPE_DIR names no folder");
    namespace ext = kivo::framework::ext;
    kivo::framework::AppBuilder builder;
    builder.plugin(ext::make_dialog_extension())
        .plugin(ext::make_fs_extension())
        .plugin(ext::make_window_state_extension(kivo::framework::StateFlags::All, ".window-state.json"))
        .plugin(ext::make_notification_extension())
        .plugin(ext::make_shell_extension());
    builder.manage<kivo::shell::HotFolderState>();
    builder.page_commands(kivo::shell::page_commands());
    builder.setup(kivo::shell::setup_handler);
    auto context = kivo::context::build_app_context(kivo::context::embedded_assets());
    context.config.app.security.asset_protocol.scope_allow = {std::string(dir) + "/**"};
    auto app = builder.build(std::move(context), kivo::framework::make_platform());
    if (!app) kivo::framework::fatal("error while running kivo application: " + app.error().message);
    return (*app)->run();
}
