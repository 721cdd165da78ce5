#include "platform/gtk/gtk_window.hpp"

#include <algorithm>

#include "framework/runtime/app.hpp"
#include "framework/access/caller_origin.hpp"
#include "platform/gtk/owned_handles.hpp"

namespace kivo::platform {

using framework::PlatformHost;

GtkPlatformWindow::GtkPlatformWindow(PlatformHost& host, const framework::WindowConfig& config, WebKitWebView* view,
                                     GtkWidget* window)
    : host_(host),
      label_(config.label),
      drag_drop_enabled_(config.drag_drop_enabled),
      window_(window),
      view_(view),
      min_width_(config.min_width),
      min_height_(config.min_height),
      max_width_(config.max_width),
      max_height_(config.max_height),
      maximize_wanted_(config.maximized),
      fullscreen_wanted_(config.fullscreen),
      home_url_(std::string(framework::app_origin) + "/" + config.url) {
    box_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_box_pack_end(box_, GTK_WIDGET(view_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(box_));
    gtk_widget_show_all(GTK_WIDGET(box_));
    gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(config.width), static_cast<int>(config.height));
    apply_size_limits();

    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    // Connected before the web view's own handlers, so files dragged in from other
    // applications reach the application's drag-and-drop events instead of the page's DOM.
    g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data), this);
    g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    // A page's window.close() asks to close its window, like the window's close button.
    g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), this);
    g_signal_connect(view_, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

// The engine then makes the window fill the screen (and gives it back on leaving); the menu bar
// would take its height from the element, so it goes for that time.
gboolean GtkPlatformWindow::on_enter_fullscreen(WebKitWebView*, gpointer p) {
    auto* self = static_cast<GtkPlatformWindow*>(p);
    self->page_fullscreen_ = true;
    if (self->menubar_) gtk_widget_hide(self->menubar_);
    return FALSE;
}

gboolean GtkPlatformWindow::on_leave_fullscreen(WebKitWebView*, gpointer p) {
    auto* self = static_cast<GtkPlatformWindow*>(p);
    self->page_fullscreen_ = false;
    if (self->menubar_) gtk_widget_show(self->menubar_);
    return FALSE;
}

namespace {

const char* termination_reason(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "it crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "it exceeded its memory limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "the application ended it";
    }
    return "for an unknown reason";
}

// A second end this soon after the first means the page itself ends its process: it is not
// shown again.
constexpr gint64 repeated_end_window_us = 10 * G_USEC_PER_SEC;

}  // namespace

// Without a web process the window would keep its last frame and answer nothing. The page that
// was shown comes back in a new process (with the page bridge, which the extension brings into
// it); when that one ends soon after too, the window's own page comes instead.
void GtkPlatformWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                                  gpointer p) {
    auto* self = static_cast<GtkPlatformWindow*>(p);
    const char* uri = webkit_web_view_get_uri(view);
    g_log("kivo", G_LOG_LEVEL_MESSAGE, "the web process of window %s ended: %s (page %s)", self->label_.c_str(),
          termination_reason(reason), uri ? uri : "none");
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || self->destroyed_) return;
    const gint64 now = g_get_monotonic_time();
    const bool repeated = self->last_web_process_end_ && now - self->last_web_process_end_ < repeated_end_window_us;
    self->last_web_process_end_ = now;
    if (self->page_fullscreen_) on_leave_fullscreen(view, self);
    if (repeated || !uri) {
        g_log("kivo", G_LOG_LEVEL_MESSAGE, "loading %s instead", self->home_url_.c_str());
        webkit_web_view_load_uri(view, self->home_url_.c_str());
    } else {
        webkit_web_view_reload(view);
    }
}

void GtkPlatformWindow::on_view_close(WebKitWebView*, gpointer p) {
    static_cast<GtkPlatformWindow*>(p)->request_close();
}

int GtkPlatformWindow::menubar_height() const {
    if (!menubar_ || !gtk_widget_get_visible(menubar_)) return 0;
    // The box gives the bar the height it asks for (the web view takes the rest); asked, not
    // read from the layout, so the answer holds before the bar is first laid out.
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height(menubar_, &minimum, &natural);
    return natural;
}

void GtkPlatformWindow::apply_size_limits() {
    // The minimum is the web view's own, so the toolkit adds the menu bar to the window's.
    gtk_widget_set_size_request(GTK_WIDGET(view_), min_width_ ? static_cast<int>(*min_width_) : -1,
                                min_height_ ? static_cast<int>(*min_height_) : -1);
    if (!max_width_ && !max_height_) return;
    GdkGeometry hints{};
    hints.max_width = max_width_ ? static_cast<int>(*max_width_) : G_MAXINT16;
    hints.max_height = max_height_ ? static_cast<int>(*max_height_) + menubar_height() : G_MAXINT16;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MAX_SIZE);
}

gboolean GtkPlatformWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                             WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri && framework::subframe_document_allowed(uri, framework::app_origin)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkPlatformWindow::~GtkPlatformWindow() {
    if (leave_source_) g_source_remove(leave_source_);
    if (!destroyed_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        g_signal_handlers_disconnect_by_data(view_, this);
        gtk_widget_destroy(window_);
    }
}

framework::WindowGeometry GtkPlatformWindow::geometry() const {
    framework::WindowGeometry g;
    if (destroyed_) return g;
    gtk_window_get_position(GTK_WINDOW(window_), &g.x, &g.y);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    g.width = width;
    g.height = std::max(0, height - menubar_height());
    g.outer_width = width;
    g.outer_height = height;
    // The window manager's frame, once the window has one.
    if (GdkWindow* gdk = gtk_widget_get_window(window_); gdk && gtk_widget_get_mapped(window_)) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk, &frame);
        g.outer_width = std::max(width, frame.width);
        g.outer_height = std::max(height, frame.height);
    }
    g.maximized = state_ & GDK_WINDOW_STATE_MAXIMIZED;
    g.minimized = state_ & GDK_WINDOW_STATE_ICONIFIED;
    g.fullscreen = state_ & GDK_WINDOW_STATE_FULLSCREEN;
    g.focused = gtk_window_is_active(GTK_WINDOW(window_));
    g.visible = gtk_widget_get_visible(window_);
    g.page_fullscreen = page_fullscreen_;
    g.decorated = gtk_window_get_decorated(GTK_WINDOW(window_));
    return g;
}

std::string GtkPlatformWindow::title() const {
    const char* t = destroyed_ ? nullptr : gtk_window_get_title(GTK_WINDOW(window_));
    return t ? t : "";
}

double GtkPlatformWindow::scale_factor() const { return destroyed_ ? 1.0 : gtk_widget_get_scale_factor(window_); }

std::string GtkPlatformWindow::current_url() const {
    const char* u = destroyed_ ? nullptr : webkit_web_view_get_uri(view_);
    return u ? u : "";
}

void GtkPlatformWindow::move_to(int x, int y) {
    if (!destroyed_) gtk_window_move(GTK_WINDOW(window_), x, y);
}
void GtkPlatformWindow::resize_to(int w, int h) {
    if (!destroyed_) gtk_window_resize(GTK_WINDOW(window_), w, h + menubar_height());
}
void GtkPlatformWindow::maximize(bool on) {
    if (destroyed_) return;
    maximize_wanted_ = on;
    if (on)
        gtk_window_maximize(GTK_WINDOW(window_));
    else
        gtk_window_unmaximize(GTK_WINDOW(window_));
}
void GtkPlatformWindow::minimize() {
    if (!destroyed_) gtk_window_iconify(GTK_WINDOW(window_));
}
void GtkPlatformWindow::set_fullscreen(bool on) {
    if (destroyed_) return;
    fullscreen_wanted_ = on;
    if (on)
        gtk_window_fullscreen(GTK_WINDOW(window_));
    else
        gtk_window_unfullscreen(GTK_WINDOW(window_));
}
void GtkPlatformWindow::set_decorated(bool on) {
    if (!destroyed_) gtk_window_set_decorated(GTK_WINDOW(window_), on);
}
void GtkPlatformWindow::set_visible(bool on) {
    if (destroyed_) return;
    if (on)
        gtk_widget_show(window_);
    else
        gtk_widget_hide(window_);
}
void GtkPlatformWindow::request_close() {
    if (!destroyed_) gtk_window_close(GTK_WINDOW(window_));
}

void GtkPlatformWindow::edit(framework::EditCommand command) {
    if (destroyed_) return;
    guint key = GDK_KEY_c;
    switch (command) {
        case framework::EditCommand::Cut: key = GDK_KEY_x; break;
        case framework::EditCommand::Copy: key = GDK_KEY_c; break;
        case framework::EditCommand::Paste: key = GDK_KEY_v; break;
        case framework::EditCommand::SelectAll: key = GDK_KEY_a; break;
    }
    // The page hears the chord as typed keys: its own key handlers see it, and where it does
    // not handle it the web view edits as it does for the typed chord.
    send_key_chord(key);
}

void GtkPlatformWindow::send_key_chord(guint keyval) {
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view_));
    if (!target) return;  // not realized yet: there is no page to type into
    GdkDisplay* display = gdk_window_get_display(target);
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr;
    auto send = [&](GdkEventType type, guint key, GdkModifierType state, bool modifier) {
        GdkEventPtr owned(gdk_event_new(type));
        GdkEvent* event = owned.get();
        event->key.window = GDK_WINDOW(g_object_ref(target));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.state = state;
        event->key.keyval = key;
        event->key.is_modifier = modifier;
        // The web view's key bindings look keys up by their hardware code.
        GFreePtr<GdkKeymapKey> entries;
        gint n = 0;
        if (gdk_keymap_get_entries_for_keyval(keymap, key, out(entries), &n) && n > 0) {
            event->key.hardware_keycode = static_cast<guint16>(entries.get()[0].keycode);
            event->key.group = static_cast<guint8>(entries.get()[0].group);
        }
        if (keyboard) gdk_event_set_device(event, keyboard);
        gtk_widget_event(GTK_WIDGET(view_), event);
    };
    send(GDK_KEY_PRESS, GDK_KEY_Control_L, GdkModifierType(0), true);
    send(GDK_KEY_PRESS, keyval, GDK_CONTROL_MASK, false);
    send(GDK_KEY_RELEASE, keyval, GDK_CONTROL_MASK, false);
    send(GDK_KEY_RELEASE, GDK_KEY_Control_L, GDK_CONTROL_MASK, true);
}

void GtkPlatformWindow::eval_script(const std::string& script) {
    if (destroyed_) return;
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void GtkPlatformWindow::show_menubar(GtkWidget* menubar, GObjectPtr<GtkAccelGroup> accel) {
    if (destroyed_) return;
    // The page's area before the bar comes (or changes), kept when it is in place.
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    height -= menubar_height();
    if (menubar_) gtk_widget_destroy(menubar_);
    if (accel_) gtk_window_remove_accel_group(GTK_WINDOW(window_), accel_.get());
    menubar_ = menubar;
    accel_ = std::move(accel);
    gtk_window_add_accel_group(GTK_WINDOW(window_), accel_.get());
    gtk_box_pack_start(box_, menubar_, FALSE, FALSE, 0);
    gtk_widget_show_all(menubar_);
    apply_size_limits();
    // A maximized or fullscreen window keeps the screen's size, and the window manager gives it
    // back the size it had before, which lacks the bar: the page gets its area when it leaves.
    if (maximize_wanted_ || fullscreen_wanted_)
        area_after_restore_ = std::pair{width, height};
    else
        gtk_window_resize(GTK_WINDOW(window_), width, height + menubar_height());
}

gboolean GtkPlatformWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer p) {
    auto* self = static_cast<GtkPlatformWindow*>(p);
    self->host_.on_window_event(*self, PlatformHost::WindowEvent::Moved);
    self->host_.on_window_event(*self, PlatformHost::WindowEvent::Resized);
    return FALSE;
}

gboolean GtkPlatformWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer p) {
    auto* self = static_cast<GtkPlatformWindow*>(p);
    constexpr auto screen_filling = GdkWindowState(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
    bool left_screen = (self->state_ & screen_filling) && !(event->new_window_state & screen_filling);
    // gtk_window_is_maximized() catches up only after this handler: keep the event's word.
    self->state_ = event->new_window_state;
    self->maximize_wanted_ = self->state_ & GDK_WINDOW_STATE_MAXIMIZED;
    self->fullscreen_wanted_ = self->state_ & GDK_WINDOW_STATE_FULLSCREEN;
    if (left_screen && self->area_after_restore_) {
        auto [width, height] = *self->area_after_restore_;
        self->area_after_restore_.reset();
        gtk_window_resize(GTK_WINDOW(self->window_), width, height + self->menubar_height());
    }
    self->host_.on_window_event(*self, PlatformHost::WindowEvent::StateChanged);
    return FALSE;
}

gboolean GtkPlatformWindow::on_delete(GtkWidget*, GdkEvent*, gpointer p) {
    auto* self = static_cast<GtkPlatformWindow*>(p);
    self->host_.on_window_event(*self, PlatformHost::WindowEvent::CloseRequested);
    return FALSE;
}

void GtkPlatformWindow::on_destroy(GtkWidget*, gpointer p) {
    auto* self = static_cast<GtkPlatformWindow*>(p);
    if (self->destroyed_) return;
    self->host_.on_window_event(*self, PlatformHost::WindowEvent::Destroyed);
    self->destroyed_ = true;
    self->accel_.reset();
}

bool GtkPlatformWindow::is_file_drag(GdkDragContext* ctx) const {
    if (!drag_drop_enabled_ || gtk_drag_get_source_widget(ctx) != nullptr) return false;
    GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* t = gdk_drag_context_list_targets(ctx); t; t = t->next)
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
    return false;
}

gboolean GtkPlatformWindow::on_drag_motion(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time,
                                           gpointer p) {
    auto* self = static_cast<GtkPlatformWindow*>(p);
    if (!self->is_file_drag(ctx)) return FALSE;
    gdk_drag_status(ctx, GDK_ACTION_COPY, time);
    self->drag_x_ = x;
    self->drag_y_ = y;
    if (self->leave_pending_) {
        // Back over the window before the leave was delivered: the drag goes on.
        self->leave_pending_ = false;
        if (self->leave_source_) g_source_remove(self->leave_source_);
        self->leave_source_ = 0;
    }
    if (!self->drag_active_) {
        // The paths come with the data; "drag-enter" is sent when they arrive.
        self->drag_active_ = true;
        gtk_drag_get_data(widget, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
    } else if (self->entered_) {
        self->host_.on_drag(*self, PlatformHost::DragKind::Over, {}, x, y);
    }
    return TRUE;
}

gboolean GtkPlatformWindow::on_drag_drop(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time,
                                         gpointer p) {
    auto* self = static_cast<GtkPlatformWindow*>(p);
    if (!self->is_file_drag(ctx)) return FALSE;
    // The toolkit sends a leave just before every drop; that leave is not the user's.
    self->leave_pending_ = false;
    if (self->leave_source_) g_source_remove(self->leave_source_);
    self->leave_source_ = 0;
    self->drop_pending_ = true;
    self->drag_x_ = x;
    self->drag_y_ = y;
    gtk_drag_get_data(widget, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
}

void GtkPlatformWindow::on_drag_data(GtkWidget* widget, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint,
                                     guint time, gpointer p) {
    auto* self = static_cast<GtkPlatformWindow*>(p);
    if (!self->drag_active_ && !self->drop_pending_) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    std::vector<std::string> paths;
    GStrvPtr uris(gtk_selection_data_get_uris(data));
    for (gchar** u = uris.get(); u && *u; ++u) {
        GCharPtr path(g_filename_from_uri(*u, nullptr, nullptr));
        if (path) paths.emplace_back(path.get());
    }
    if (self->drop_pending_) {
        gtk_drag_finish(ctx, !paths.empty(), FALSE, time);
        self->drop_pending_ = false;
        self->drag_active_ = false;
        self->entered_ = false;
        self->host_.on_drag(*self, PlatformHost::DragKind::Drop, paths, self->drag_x_, self->drag_y_);
        return;
    }
    if (!self->entered_) {
        self->entered_ = true;
        self->host_.on_drag(*self, PlatformHost::DragKind::Enter, paths, self->drag_x_, self->drag_y_);
    }
}

void GtkPlatformWindow::on_drag_leave(GtkWidget*, GdkDragContext* ctx, guint, gpointer p) {
    auto* self = static_cast<GtkPlatformWindow*>(p);
    if (!self->drag_active_ || !self->is_file_drag(ctx)) return;
    g_signal_stop_emission_by_name(self->view_, "drag-leave");
    self->leave_pending_ = true;
    if (!self->leave_source_) self->leave_source_ = g_idle_add(deliver_pending_leave, self);
}

gboolean GtkPlatformWindow::deliver_pending_leave(gpointer p) {
    auto* self = static_cast<GtkPlatformWindow*>(p);
    self->leave_source_ = 0;
    if (self->leave_pending_) {
        self->leave_pending_ = false;
        self->drag_active_ = false;
        bool was_entered = self->entered_;
        self->entered_ = false;
        if (was_entered) self->host_.on_drag(*self, PlatformHost::DragKind::Leave, {}, 0, 0);
    }
    return G_SOURCE_REMOVE;
}

}  // namespace kivo::platform
