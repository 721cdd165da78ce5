/*
 * Implements the framework's platform interface on GTK and WebKit. init opens the display and
 * builds one web context and one user-content manager, which every window from create_window then
 * shares, together with its storage and global scripts. init also stores the host and context
 * pointers that later calls dereference, so it must come first. The current menu is kept in menu_
 * and is rendered into each new window, and into every open window whenever set_menu replaces it.
 * Menu items, dialogs and the idle start-up callback hand their C++ callbacks to GTK through
 * connect_owned and OwnedClosure.
 */
#include "platform/gtk/gtk_platform.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "framework/runtime/app.hpp"
#include "framework/runtime/fatal.hpp"
#include "framework/runtime/path_resolver.hpp"
#include "platform/gtk/uri_schemes.hpp"

namespace kivo::platform {
namespace {

// Splits the process's NUL-separated argument list and looks for an entry exactly equal to
// "--automation", skipping the first entry, which is the program. Example: "app\0--automation\0"
// splits into "app", which is skipped, and "--automation", which matches. "--automation=1" does
// not match, because compare needs the whole piece to be equal.
bool started_for_automation() {
    // The process's own arguments: the shell's entry takes none, so they are read here.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    // The extra parentheses keep this a variable definition rather than a function declaration. If
    // the file cannot be read, the string stays empty and the function returns false.
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    bool first = true;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        // Handles a final piece that has no terminating NUL of its own.
        if (end == std::string::npos) end = all.size();
        if (!first && all.compare(start, end - start, "--automation") == 0) return true;
        first = false;
        // Steps past the NUL. When end was the string's size, start goes past it and the loop
        // ends.
        start = end + 1;
    }
    return false;
}

// The web engine's folder inside the application's data and cache folders, beside the shell's
// own files (hot-folders.json, settings/, .window-state.json), which it never meets.
constexpr const char* engine_folder = "webview";

// The web engine's context. The pages' storage (local storage, IndexedDB, caches) belongs to
// the application identifier: left to itself the engine names its folders after the
// executable's file name, and a renamed or differently installed program would lose every
// page's data.
GObjectPtr<WebKitWebContext> make_web_context(const framework::PathResolver& paths) {
    // Both folders are optional. If either one is missing, the manager below is ephemeral.
    auto data = paths.app_data_dir();
    auto cache = paths.app_cache_dir();
    // With no home for the application's folders (the shell stops on that at setup) the pages
    // keep nothing, rather than somewhere else.
    GObjectPtr<WebKitWebsiteDataManager> manager =
        data && cache
            ? adopt(webkit_website_data_manager_new("base-data-directory", (*data / engine_folder).c_str(),
                                                    "base-cache-directory", (*cache / engine_folder).c_str(), nullptr))
            : adopt(webkit_website_data_manager_new_ephemeral());
    return adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
}

}  // namespace

GtkPlatform::GtkPlatform() = default;

GtkPlatform::~GtkPlatform() = default;

// Fails before touching WebKit if GTK cannot open a display. After that it builds the web context,
// loads the page bridge into it, registers the URI schemes and fills the shared content manager,
// in that order. host and context are kept by pointer, so both must outlive this platform.
Result<void> GtkPlatform::init(framework::PlatformHost& host, const framework::Context& context) {
    host_ = &host;
    context_ = &context;
    // No argc or argv is given here, so the automation flag is read from /proc instead.
    if (!gtk_init_check(nullptr, nullptr)) return framework::fail("gtk", "cannot open the display");
    automation_ = started_for_automation();

    // The PathResolver is a temporary. Only the folder paths it yields reach the data manager.
    web_context_ = make_web_context(framework::PathResolver(context.config.identifier));
    // Before any web process starts: each one loads the extension as it starts.
    if (auto r = page_bridge_.load_into(web_context_.get(), framework::app_origin); !r) return r;
    register_uri_schemes(*this, web_context_.get());
    // The automation handler receives this platform as its data, so the platform has to stay alive
    // while the web context can emit the signal.
    if (automation_) {
        webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
        g_signal_connect(web_context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
    }

    // There is one content manager for all windows, so each global script is added once here and
    // applies to every view created later.
    content_manager_ = adopt(webkit_user_content_manager_new());
    // The host interface exists only in pages of the application origin; a page of another
    // origin inside the window gets none of it.
    const gchar* allow[] = {"kivo://localhost/*", nullptr};
    for (std::string_view script : context.global_scripts) {
        // The script is copied into a std::string because a string_view need not end in a NUL.
        std::string source(script);
        UserScriptPtr us(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
        webkit_user_content_manager_add_script(content_manager_.get(), us.get());
    }
    return {};
}

// Queues on_ready at high idle priority, so it runs from inside the loop once gtk_main starts. The
// loop is entered only if quit has not already been asked for, and the function returns the code
// that quit recorded.
int GtkPlatform::run(std::function<void()> on_ready) {
    using Ready = OwnedClosure<std::function<void()>>;
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer p) -> gboolean {
            Ready::of(p)();
            // The callback is one-shot. Once the source is removed, the idle source frees the
            // closure through Ready::destroy.
            return G_SOURCE_REMOVE;
        },
        Ready::give(std::move(on_ready)), Ready::destroy);
    running_ = true;
    // If quit was called before run, the loop is never entered and run returns exit_code_ straight
    // away.
    if (!quit_requested_) gtk_main();
    running_ = false;
    return exit_code_;
}

// Always records the code so that run can return it. gtk_main_quit is called only while a loop is
// actually running, because it needs one to end.
void GtkPlatform::quit(int code) {
    exit_code_ = code;
    quit_requested_ = true;
    if (running_ && gtk_main_level() > 0) gtk_main_quit();
}

// Builds the web view on the shared context and content manager, applies cfg to the view's
// settings and to a new toplevel window, and hands both to a GtkPlatformWindow owned by windows_.
// It then renders the current menu, if one is set, and loads app_origin + "/" + cfg.url. Example:
// a url of "index.html" loads "<origin>/index.html".
Result<framework::PlatformWindow*> GtkPlatform::create_window(const framework::WindowConfig& cfg) {
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                              "user-content-manager", content_manager_.get(),
                                              "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
    if (!view) return framework::fail("window", "cannot create the web view of window " + cfg.label);
    page_bridge_.attach(*this, view);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(settings, !cfg.javascript_disabled);
    // devtools and user_agent are optional. When left unset, the view keeps WebKit's own setting.
    if (cfg.devtools) webkit_settings_set_enable_developer_extras(settings, *cfg.devtools);
    if (cfg.user_agent) webkit_settings_set_user_agent(settings, cfg.user_agent->c_str());

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(window);
    gtk_window_set_title(w, cfg.title.c_str());
    // The size and its limits are the page's: the window sets them (GtkPlatformWindow).
    gtk_window_set_resizable(w, cfg.resizable);
    gtk_window_set_deletable(w, cfg.closable);
    gtk_window_set_decorated(w, cfg.decorations);
    gtk_window_set_accept_focus(w, cfg.focusable);
    gtk_window_set_focus_on_map(w, cfg.focus);
    gtk_window_set_keep_above(w, cfg.always_on_top);
    gtk_window_set_keep_below(w, cfg.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(w, cfg.skip_taskbar);
    if (cfg.visible_on_all_workspaces) gtk_window_stick(w);
    // cfg.center takes precedence over an explicit position. A position is applied only when both
    // x and y are set, and each is truncated to int.
    if (cfg.center)
        gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    else if (cfg.x && cfg.y)
        gtk_window_move(w, static_cast<int>(*cfg.x), static_cast<int>(*cfg.y));
    if (cfg.maximized) gtk_window_maximize(w);
    if (cfg.fullscreen) gtk_window_fullscreen(w);

    const framework::Icon& icon = context_->default_window_icon;
    // The icon is used only when its buffer holds exactly width*height*4 bytes; for example, 32x32
    // needs 4096. A zero width or a buffer of the wrong size leaves the window without this icon.
    if (icon.width && icon.rgba.size() == std::size_t(icon.width) * icon.height * 4) {
        // The pixels are constant data of the program: the image refers to them in place.
        GObjectPtr<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new_from_data(
            icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width), static_cast<int>(icon.height),
            static_cast<int>(icon.width * 4), nullptr, nullptr));
        gtk_window_set_icon(w, pixbuf.get());
    }

    auto win = std::make_unique<GtkPlatformWindow>(*host_, cfg, view, window);
    GtkPlatformWindow* raw = win.get();
    // From here windows_ owns the window. raw stays valid for as long as the entry stays in
    // windows_, since moving the unique_ptr does not move the window.
    windows_.push_back(std::move(win));
    if (menu_) render_menu(*raw);
    std::string url = std::string(framework::app_origin) + "/" + cfg.url;
    webkit_web_view_load_uri(view, url.c_str());
    return static_cast<framework::PlatformWindow*>(raw);
}

// Does a linear search by view pointer. It returns nullptr for a view that belongs to no window
// held here.
GtkPlatformWindow* GtkPlatform::window_for_view(WebKitWebView* view) const {
    for (const auto& w : windows_)
        if (w->web_view() == view) return w.get();
    return nullptr;
}

namespace {

// Holds the data for an item's activate signal: the host to notify and a copy of the item id.
// Because of this, the widget needs nothing from the menu it was built from.
struct MenuActivation {
    framework::PlatformHost* host;
    std::string id;
};

// Recovers the MenuActivation connected with the item and reports its id to the host.
void on_menu_activate(GtkMenuItem*, gpointer p) {
    auto& a = OwnedClosure<MenuActivation>::of(p);
    a.host->on_menu(a.id);
}

// Separators return at once. Predefined items take their mnemonic text and key from
// predefined_info, and custom items take their label and optional accelerator from the item. A key
// is either bound to the item's activate signal through accel, or only shown beside its label,
// depending on bind.
GtkWidget* build_item(framework::PlatformHost& host, const framework::MenuItem& item, GtkAccelGroup* accel) {
    using framework::MenuItem;
    using framework::PredefinedKind;
    if (item.type == MenuItem::Type::Predefined && item.kind == PredefinedKind::Separator)
        return gtk_separator_menu_item_new();
    GtkWidget* widget;
    std::string accelerator;
    bool bind = true;
    if (item.type == MenuItem::Type::Predefined) {
        const auto& info = framework::predefined_info(item.kind);
        widget = gtk_menu_item_new_with_mnemonic(std::string(info.text).c_str());
        accelerator = std::string(info.accelerator);
        // Only the items that act on the window take their key from the page. The others show
        // their key and leave it to the page: the web view does its own undo, redo and editing,
        // and a page may give the edit keys shortcuts of its own (choosing Cut, Copy, Paste or
        // Select All sends the page the chord instead).
        bind = framework::predefined_action_takes_key(info.action);
    } else {
        widget = gtk_menu_item_new_with_label(item.text.c_str());
        accelerator = item.accelerator.value_or("");
    }
    gtk_widget_set_sensitive(widget, item.enabled);
    if (!accelerator.empty()) {
        guint key = 0;
        GdkModifierType mods{};
        // For example, "<Control>q" parses to the key q with the control modifier. A string GTK
        // cannot parse leaves key at 0, and the item then gets no shortcut, shown or bound.
        gtk_accelerator_parse(accelerator.c_str(), &key, &mods);
        if (key) {
            if (bind) {
                gtk_widget_add_accelerator(widget, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
            } else if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget)); GTK_IS_ACCEL_LABEL(label)) {
                gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
            }
        }
    }
    // Every item except a separator reports its id on activation, whether or not its key is bound.
    connect_owned(widget, "activate", G_CALLBACK(on_menu_activate), MenuActivation{&host, item.id});
    return widget;
}

}  // namespace

// Builds a fresh menu bar and one new accel group per call, shared by every submenu of the window.
// show_menubar takes ownership of the group. menu_ must already hold a menu.
void GtkPlatform::render_menu(GtkPlatformWindow& window) {
    GObjectPtr<GtkAccelGroup> accel = adopt(gtk_accel_group_new());
    GtkWidget* bar = gtk_menu_bar_new();
    for (const framework::Submenu& sub : menu_->submenus) {
        GtkWidget* top = gtk_menu_item_new_with_label(sub.text.c_str());
        gtk_widget_set_sensitive(top, sub.enabled);
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(menu), accel.get());
        for (const framework::MenuItem& item : sub.items)
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), build_item(*host_, item, accel.get()));
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    }
    window.show_menubar(bar, std::move(accel));
}

// Stores a copy so that windows created later render the same menu, then rebuilds the bar in each
// open window. It always returns success.
Result<void> GtkPlatform::set_menu(const framework::Menu& menu) {
    menu_ = menu;
    for (const auto& w : windows_) render_menu(*w);
    return {};
}

Result<void> GtkPlatform::open_with_default_handler(const std::string& target) {
    GErrorPtr err;
    bool ok = false;
    if (target.find("://") != std::string::npos || target.starts_with("mailto:") || target.starts_with("tel:")) {
        ok = g_app_info_launch_default_for_uri(target.c_str(), nullptr, out(err));
    } else {
        GObjectPtr<GFile> file = adopt(g_file_new_for_path(target.c_str()));
        GCharPtr uri(g_file_get_uri(file.get()));
        ok = g_app_info_launch_default_for_uri(uri.get(), nullptr, out(err));
    }
    // GIO's own error message is preferred. Otherwise the message names the target.
    if (!ok) return framework::fail("open", err ? err->message : "no application opens " + target);
    return {};
}

// Returns as soon as the dialog is shown. done is called later from the response handler: with
// nullopt on anything but accept, or with the chosen paths. Each filter's extensions become glob
// patterns; for example, {"png","jpg"} gives "*.png" and "*.jpg".
void GtkPlatform::file_dialog(framework::PlatformWindow* parent, const framework::FileDialogOptions& o,
                              std::function<void(std::optional<std::vector<std::string>>)> done) {
    GtkWindow* parent_window = nullptr;
    if (auto* gw = dynamic_cast<GtkPlatformWindow*>(parent)) parent_window = GTK_WINDOW(gw->gtk_window());
    GtkFileChooserAction action = o.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* title = !o.title.empty() ? o.title.c_str()
                        : o.save         ? "Save File"
                        : o.directory    ? "Open Folder"
                                         : "Open File";
    GtkFileChooserNative* native =
        gtk_file_chooser_native_new(title, parent_window, action, o.save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_select_multiple(chooser, o.multiple);
    if (o.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    for (const auto& f : o.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
    // An existing folder opens the dialog there. When saving, the folder part is used if it exists
    // and the base name prefills the name field. When opening a non-folder path, that file is
    // preselected.
    if (!o.default_path.empty()) {
        if (g_file_test(o.default_path.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(chooser, o.default_path.c_str());
        } else if (o.save) {
            GCharPtr dir(g_path_get_dirname(o.default_path.c_str()));
            GCharPtr base(g_path_get_basename(o.default_path.c_str()));
            if (g_file_test(dir.get(), G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir.get());
            gtk_file_chooser_set_current_name(chooser, base.get());
        } else {
            gtk_file_chooser_set_filename(chooser, o.default_path.c_str());
        }
    }
    using Done = std::function<void(std::optional<std::vector<std::string>>)>;
    connect_owned(native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer p) {
                      // The dialog's one reference, taken when it was made, goes with its answer.
                      GObjectPtr<GtkNativeDialog> owned = adopt(dialog);
                      std::optional<std::vector<std::string>> picked;
                      if (response == GTK_RESPONSE_ACCEPT) {
                          picked.emplace();
                          GStringListPtr files(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)));
                          for (GSList* f = files.get(); f; f = f->next)
                              picked->emplace_back(static_cast<char*>(f->data));
                      }
                      // Answered once, and what the answer holds goes now, not with the dialog.
                      if (Done answer = std::exchange(OwnedClosure<Done>::of(p), nullptr)) answer(std::move(picked));
                  }),
                  Done(std::move(done)));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

// A kind other than "warning" or "error" shows as information. A custom label replaces the default
// only when it is non-empty. done receives true only for OK or Yes, so Cancel, No or closing the
// dialog give false.
void GtkPlatform::message_dialog(framework::PlatformWindow* parent, const framework::MessageDialogOptions& o,
                                 std::function<void(bool)> done) {
    GtkWindow* parent_window = nullptr;
    if (auto* gw = dynamic_cast<GtkPlatformWindow*>(parent)) parent_window = GTK_WINDOW(gw->gtk_window());
    GtkMessageType type = o.kind == "warning" ? GTK_MESSAGE_WARNING
                          : o.kind == "error" ? GTK_MESSAGE_ERROR
                                              : GTK_MESSAGE_INFO;
    using B = framework::MessageDialogOptions::Buttons;
    GtkWidget* dialog =
        gtk_message_dialog_new(parent_window, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", o.message.c_str());
    if (!o.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), o.title.c_str());
    auto label = [](const std::string& custom, const char* fallback) {
        return custom.empty() ? fallback : custom.c_str();
    };
    switch (o.buttons) {
        case B::Ok: gtk_dialog_add_button(GTK_DIALOG(dialog), label(o.ok_label, "_OK"), GTK_RESPONSE_OK); break;
        case B::OkCancel:
            gtk_dialog_add_button(GTK_DIALOG(dialog), label(o.cancel_label, "_Cancel"), GTK_RESPONSE_CANCEL);
            gtk_dialog_add_button(GTK_DIALOG(dialog), label(o.ok_label, "_OK"), GTK_RESPONSE_OK);
            break;
        case B::YesNo:
            gtk_dialog_add_button(GTK_DIALOG(dialog), label(o.cancel_label, "_No"), GTK_RESPONSE_NO);
            gtk_dialog_add_button(GTK_DIALOG(dialog), label(o.ok_label, "_Yes"), GTK_RESPONSE_YES);
            break;
    }
    using Done = std::function<void(bool)>;
    connect_owned(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
                      // Exchanging with nullptr empties the stored function, so a repeated
                      // response cannot call done a second time. The dialog is destroyed after
                      // every response.
                      if (Done answer = std::exchange(OwnedClosure<Done>::of(p), nullptr))
                          answer(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
                      gtk_widget_destroy(GTK_WIDGET(d));
                  }),
                  Done(std::move(done)));
    gtk_widget_show_all(dialog);
}

// Fails early when no session bus address is set, or when the bus cannot be reached. The Notify
// call itself is made without a reply callback, so its outcome is never seen, and success only
// means the call was issued.
Result<void> GtkPlatform::notify(const std::string& title, const std::string& body) {
    // Without a session bus there is no notification service to talk to; asking GIO for one
    // anyway would try to start a bus of its own.
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        return framework::fail("notification", "no desktop notification service is running");
    GErrorPtr err;
    GObjectPtr<GDBusConnection> bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(err)));
    if (!bus) return framework::fail("notification", err ? err->message : "no session bus");
    // Arguments after the title and body: replaces id 0, an empty icon, no actions, no hints, and
    // a timeout of -1, which leaves the expiry to the server.
    g_dbus_connection_call(bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify",
                           g_variant_new("(susssasa{sv}i)", context_->package_info.name.c_str(), 0u, "", title.c_str(),
                                         body.c_str(), nullptr, nullptr, -1),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    return {};
}

std::string GtkPlatform::framework_version() const { return KIVO_FRAMEWORK_VERSION; }

// Gives each new automation session the package's name and its version as three integers, for
// example 1.2.3 as 1, 2 and 3. It then routes the session's create-web-view requests to
// on_automation_create_view.
void GtkPlatform::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer p) {
    auto* self = static_cast<GtkPlatform*>(p);
    ApplicationInfoPtr info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), self->context_->package_info.name.c_str());
    const auto& v = self->context_->package_info.version;
    webkit_application_info_set_version(info.get(), guint64(v.major), guint64(v.minor), guint64(v.patch));
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* GtkPlatform::on_automation_create_view(WebKitAutomationSession*, gpointer p) {
    // The application has one window; the driver drives it rather than a new one.
    auto* self = static_cast<GtkPlatform*>(p);
    // Returns nullptr before any window exists. Otherwise it returns the first window created,
    // whatever number of windows there are.
    return self->windows_.empty() ? nullptr : self->windows_.front()->web_view();
}

}  // namespace kivo::platform

namespace kivo::framework {

// Creates this back end for the framework. The object still needs init before any other call.
std::unique_ptr<Platform> make_platform() { return std::make_unique<platform::GtkPlatform>(); }

}  // namespace kivo::framework
