#pragma once
// One application window: a GtkWindow holding the menu bar (when the application has a menu)
// above the WebKitWebView. The window's configured size and minimum are the page's: the menu bar
// adds to the window's height, so every size the framework sets or reads is the web view's area.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/runtime/platform.hpp"
#include "platform/gtk/owned_handles.hpp"

namespace kivo::platform {

class GtkPlatformWindow final : public framework::PlatformWindow {
public:
    GtkPlatformWindow(framework::PlatformHost& host, const framework::WindowConfig& config, WebKitWebView* view,
                      GtkWidget* window);
    ~GtkPlatformWindow() override;

    const std::string& label() const override { return label_; }
    framework::WindowGeometry geometry() const override;
    std::string title() const override;
    double scale_factor() const override;
    std::string current_url() const override;

    void move_to(int x, int y) override;
    void resize_to(int width, int height) override;
    void maximize(bool on) override;
    void minimize() override;
    void set_fullscreen(bool on) override;
    void set_decorated(bool on) override;
    void set_visible(bool on) override;
    void request_close() override;
    void edit(framework::EditCommand command) override;
    void eval_script(const std::string& script) override;

    GtkWidget* gtk_window() const { return window_; }
    WebKitWebView* web_view() const { return view_; }
    GtkBox* box() const { return box_; }
    // Puts `menubar` above the web view, replacing the one shown before; the window grows by
    // the bar's height, so the page keeps its area.
    void show_menubar(GtkWidget* menubar, GObjectPtr<GtkAccelGroup> accel);

private:
    // Height the menu bar takes from the window; 0 without one.
    int menubar_height() const;
    // The window's size limits: the page's configured minimum and maximum, plus the menu bar.
    void apply_size_limits();
    // Ctrl down, `keyval` down, `keyval` up, Ctrl up, delivered to the web view as if typed.
    void send_key_chord(guint keyval);
    static void on_view_close(WebKitWebView*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
    static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
    static void on_drag_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info, guint time,
                             gpointer self);
    static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
    static gboolean deliver_pending_leave(gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static gboolean on_enter_fullscreen(WebKitWebView*, gpointer self);
    static gboolean on_leave_fullscreen(WebKitWebView*, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    bool is_file_drag(GdkDragContext* ctx) const;

    framework::PlatformHost& host_;
    std::string label_;
    bool drag_drop_enabled_;
    GtkWidget* window_;
    GtkBox* box_;
    WebKitWebView* view_;
    GtkWidget* menubar_ = nullptr;
    GObjectPtr<GtkAccelGroup> accel_;
    GdkWindowState state_ = GdkWindowState(0);
    std::optional<double> min_width_, min_height_, max_width_, max_height_;
    // Asked for and not yet reported otherwise: the window manager's word comes later.
    bool maximize_wanted_ = false, fullscreen_wanted_ = false;
    // The page's area to give back once the window leaves maximized or fullscreen, when the
    // menu bar came while it filled the screen.
    std::optional<std::pair<int, int>> area_after_restore_;
    bool destroyed_ = false;
    // An element of the page holds the screen: the menu bar is hidden meanwhile.
    bool page_fullscreen_ = false;
    // The window's own page (the hub), and when its web process last ended unasked (monotonic
    // microseconds; 0 for never).
    std::string home_url_;
    gint64 last_web_process_end_ = 0;

    // Drag and drop from other applications.
    bool drag_active_ = false;
    bool drop_pending_ = false;
    bool entered_ = false;
    bool leave_pending_ = false;
    guint leave_source_ = 0;
    int drag_x_ = 0, drag_y_ = 0;
};

}  // namespace kivo::platform
