/*
 * Starts and runs the product. run_shell_with registers five extensions, HotFolderState, the page
 * commands and the given setup hook on an AppBuilder. It then builds the application context on a
 * thread with an 8 MiB stack, builds the application and runs it. When the run ends, it exits the
 * process with the run's code. run_shell passes setup_handler as the hook.
 */
#include "shell/run_shell.hpp"

#include <cstdlib>
#include <pthread.h>

#include "context/build_app_context.hpp"
#include "context/embedded_assets.hpp"
#include "framework/ext/dialog.hpp"
#include "framework/ext/fs.hpp"
#include "framework/ext/notification.hpp"
#include "framework/ext/shell.hpp"
#include "framework/ext/window_state.hpp"
#include "framework/runtime/fatal.hpp"
#include "shell/hot_folder.hpp"
#include "shell/page_commands.hpp"
#include "shell/setup.hpp"
#include "shell/startup.hpp"

namespace kivo {
namespace shell {
namespace {

// The context is one large value built in one straight sequence: it gets a thread with a
// stack of its own rather than the start-up thread's.
constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

// Carries the assets into the context thread and the context back out; result stays empty unless
// the build returns.
struct ContextJob {
    context::EmbeddedAssets assets;
    std::optional<framework::Context> result;
};

// The body of the context thread.
framework::Context build_context(context::EmbeddedAssets assets) {
    return context::build_app_context(std::move(assets));
}

framework::Context build_context_on_thread(context::EmbeddedAssets assets) {
    ContextJob job{std::move(assets), std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, context_stack_size);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes;
    // job lives on this stack, which holds because the join below waits for the thread.
    int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* j = static_cast<ContextJob*>(p);
            pthread_setname_np(pthread_self(), "gen-app-context");
            j->result.emplace(build_context(std::move(j->assets)));
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    // pthread_create returns the error number itself instead of setting errno, so rc is what gets
    // described.
    if (rc != 0) framework::fatal("unable to create thread with 8MiB stack: " + framework::os_error_text(rc));
    pthread_join(thread, nullptr);
    // Keeps an empty result from reaching the dereference below.
    if (!job.result) framework::fatal("failed to build the generated application context during its creation");
    return std::move(*job.result);
}

}  // namespace

void run_shell_with(framework::SetupHook setup) {
    namespace ext = framework::ext;
    framework::AppBuilder builder;
    builder.plugin(ext::make_dialog_extension())
        .plugin(ext::make_fs_extension())
        .plugin(ext::make_window_state_extension(framework::StateFlags::All, ".window-state.json"))
        .plugin(ext::make_notification_extension())
        .plugin(ext::make_shell_extension());
    // Registered before building, so the setup hook's try_get finds the state.
    builder.manage<HotFolderState>();
    builder.page_commands(page_commands());
    builder.setup(std::move(setup));

    framework::Context context = build_context_on_thread(context::embedded_assets());

    auto app = builder.build(std::move(context), framework::make_platform());
    if (!app) framework::fatal("error while running kivo application: " + app.error().message);
    int code = (*app)->run();
    // The window-state file is written by now; the rest of the process goes with it.
    std::exit(code);
}

}  // namespace shell

void run_shell() { shell::run_shell_with(shell::setup_handler); }

}  // namespace kivo
