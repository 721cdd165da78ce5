/*
 * A desktop backend for tests that shows nothing. init keeps the host, and run calls on_ready,
 * then after_ready if one is set, and returns the code last given to quit, or -1 if quit was never
 * called. create_window makes FakeWindow records that the platform owns; their setters only write
 * geometry_, which tests also set by hand before reporting an event to the App. Menus, opened
 * targets, file dialogs, scripts and edits are collected in public vectors for tests to inspect.
 * run_over_fake builds an App that owns a new FakePlatform and hands back a borrowed pointer to
 * it, valid while the App lives.
 */
#pragma once
// A desktop backend that runs no toolkit: windows are records, the event loop returns at once.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/runtime/app.hpp"
#include "framework/runtime/platform.hpp"

namespace kivo::test {

// All state is in public fields, so tests can set geometry, title, URL and scale directly and read
// back what the App asked for.
class FakeWindow final : public framework::PlatformWindow {
public:
    explicit FakeWindow(std::string label) : label_(std::move(label)) {}
    const std::string& label() const override { return label_; }
    framework::WindowGeometry geometry() const override {
        // geometry_queries is mutable because geometry() is const; it counts how often the App
        // read the geometry.
        geometry_queries++;
        return geometry_;
    }
    std::string title() const override { return title_; }
    double scale_factor() const override { return scale_; }
    std::string current_url() const override { return url_; }
    void move_to(int x, int y) override { geometry_.x = x; geometry_.y = y; }
    void resize_to(int w, int h) override { geometry_.width = w; geometry_.height = h; }
    void maximize(bool on) override { geometry_.maximized = on; }
    void minimize() override { geometry_.minimized = true; }
    void set_fullscreen(bool on) override { geometry_.fullscreen = on; }
    void set_decorated(bool on) override { geometry_.decorated = on; }
    void set_visible(bool on) override { geometry_.visible = on; }
    void request_close() override { close_requests++; }
    void edit(framework::EditCommand c) override { edits.push_back(c); }
    // Each script is recorded before on_script runs, so a hook can answer it at once while the
    // list already holds it.
    void eval_script(const std::string& script) override {
        scripts.push_back(script);
        if (on_script) on_script(script);
    }

    std::string label_;
    std::string title_ = "kivo";
    std::string url_ = "kivo://localhost/hub/index.html";
    // A new window starts at 0,0 with 1200x800.
    framework::WindowGeometry geometry_{0, 0, 1200, 800, false, false, false, false, true, true};
    double scale_ = 1.0;
    mutable int geometry_queries = 0;
    std::vector<std::string> scripts;
    std::vector<framework::EditCommand> edits;
    int close_requests = 0;
    std::function<void(const std::string&)> on_script;
};

class FakePlatform final : public framework::Platform {
public:
    framework::Result<void> init(framework::PlatformHost& host, const framework::Context&) override {
        host_ = &host;
        return {};
    }
    // There is no event loop: run returns as soon as the callbacks finish. Because quit_code_ is
    // read last, a quit called from after_ready decides the return value.
    int run(std::function<void()> on_ready) override {
        on_ready();
        if (after_ready) after_ready();
        return quit_code_;
    }
    void quit(int code) override { quit_code_ = code; quits++; }
    framework::Result<framework::PlatformWindow*> create_window(const framework::WindowConfig& config) override {
        // Setting fail_windows makes every window creation fail, as if there were no display.
        if (fail_windows) return framework::fail("window", "no display");
        windows.push_back(std::make_unique<FakeWindow>(config.label));
        // The returned pointer stays valid as the vector grows, since each window lives in its own
        // unique_ptr.
        return windows.back().get();
    }
    framework::Result<void> set_menu(const framework::Menu& menu) override {
        menus.push_back(menu);
        return {};
    }
    framework::Result<void> open_with_default_handler(const std::string& target) override {
        opened.push_back(target);
        return {};
    }
    // The options are recorded and the callback is kept, replacing any earlier one not yet
    // answered. A test calls pending_file_dialog with paths or with nullopt to finish the dialog.
    void file_dialog(framework::PlatformWindow*, const framework::FileDialogOptions& o,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override {
        dialogs.push_back(o);
        pending_file_dialog = std::move(done);
    }
    void message_dialog(framework::PlatformWindow*, const framework::MessageDialogOptions&,
                        std::function<void(bool)> done) override {
        // A message dialog is confirmed at once, before this call returns.
        done(true);
    }
    framework::Result<void> notify(const std::string&, const std::string&) override { return {}; }
    std::string framework_version() const override { return "1.0.3"; }

    framework::PlatformHost* host_ = nullptr;
    std::function<void()> after_ready;
    int quit_code_ = -1;
    int quits = 0;
    bool fail_windows = false;
    std::vector<std::unique_ptr<FakeWindow>> windows;
    std::vector<framework::Menu> menus;
    std::vector<std::string> opened;
    std::vector<framework::FileDialogOptions> dialogs;
    std::function<void(std::optional<std::vector<std::string>>)> pending_file_dialog;
};

struct RunningApp {
    FakePlatform* platform = nullptr;
    std::unique_ptr<framework::App> app;
};

// Builds the application over a fake backend and runs it: its windows exist and its setup hook
// has run when this returns.
inline framework::Result<RunningApp> run_over_fake(framework::AppBuilder& builder, framework::Context context) {
    // The raw pointer is taken before ownership moves into the built App; it lives as long as that
    // App.
    auto owned = std::make_unique<FakePlatform>();
    FakePlatform* platform = owned.get();
    auto built = builder.build(std::move(context), std::move(owned));
    // A build error is passed on unchanged as std::unexpected.
    if (!built) return std::unexpected(built.error());
    (*built)->run();
    return RunningApp{platform, std::move(*built)};
}

}  // namespace kivo::test
