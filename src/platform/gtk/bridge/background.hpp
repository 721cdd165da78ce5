#pragma once
// Work either end of the page bridge does off its main thread (reading a body into a page's
// array, decoding a table entry into a memory file): on a worker, at a lower priority, so that
// the thread the user is waiting on (commands, the page, the window) goes first when the machine
// is busy, and handed back to the main thread when it is done.
#include <algorithm>
#include <memory>

#include <gio/gio.h>
#include <sys/resource.h>

#include "platform/gtk/owned_handles.hpp"

namespace kivo::platform::bridge {

// Runs `work(job)` on a worker thread, then `done(job)` on the caller's thread-default main
// context, which frees the job. The worker touches only what `work` does; `done` is where
// whatever belongs to the main thread (an engine's values, a reply) is used and let go of.
template <class Job>
void run_in_background(std::unique_ptr<Job> job, void (*work)(Job&), void (*done)(std::unique_ptr<Job>)) {
    struct Task {
        std::unique_ptr<Job> job;
        void (*work)(Job&);
        void (*done)(std::unique_ptr<Job>);
    };
    using Held = OwnedClosure<Task>;
    // The task owns nothing: the callback frees this, on the main thread.
    gpointer data = Held::give(Task{std::move(job), work, done});
    GObjectPtr<GTask> task = adopt(g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult*, gpointer data) {
            std::unique_ptr<Task> t = Held::take(data);
            t->done(std::move(t->job));
        },
        data));
    g_task_set_task_data(task.get(), data, nullptr);
    g_task_run_in_thread(task.get(), [](GTask* t, gpointer, gpointer data, GCancellable*) {
        Task& task = Held::of(data);
        const int nice_before = ::getpriority(PRIO_PROCESS, 0);
        ::setpriority(PRIO_PROCESS, 0, std::min(nice_before + 5, 19));
        task.work(*task.job);
        ::setpriority(PRIO_PROCESS, 0, nice_before);
        g_task_return_boolean(t, TRUE);
    });
}

}  // namespace kivo::platform::bridge
