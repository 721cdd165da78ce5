// The plain GTK + WebKitGTK program the desktop window is measured against: one window, one web
// view, the page from a custom scheme, and a script-message handler with replies. Nothing else.
//
//   bench_bare_webview --url URL [--root DIR] [--file PATH] [--plan JSON]
//
// bare://localhost/<path> answers <path> under --root from memory; bare://localhost/__file__
// streams --file; bare://localhost/__ping__ answers a short JSON text at once;
// bare://localhost/__sink__ reads the request's whole body and answers its length. The page's
// messages: "ping" (answered with a short string), "plan" (answered with --plan or ""), and
// {"op":"report","file":F,"value":V}, printed as one line "BENCH F V"; a value with "done": true
// ends the program.
#include <gio/gunixinputstream.h>
#include <gtk/gtk.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

static const char* root_dir = ".";
// Set from --file; while it is NULL, /__file__ gets no special handling and is looked up under
// root_dir like any other path.
static const char* big_file = NULL;
// Set from --plan; this empty default is what a "plan" message gets back when no plan was given.
static const char* plan_text = "";

// Picks a content type from the text after the last dot. "a/b.js" gives text/javascript, while a
// name with no dot or another suffix, such as ".css", gets application/octet-stream; the
// comparison is case-sensitive.
static const char* type_for(const char* path) {
    const char* dot = strrchr(path, '.');
    if (dot && strcmp(dot, ".html") == 0) return "text/html";
    if (dot && strcmp(dot, ".js") == 0) return "text/javascript";
    if (dot && strcmp(dot, ".json") == 0) return "application/json";
    return "application/octet-stream";
}

// Shared ending for every successful request: wraps the stream and its declared length into a
// response, sets status and type, and finishes the request. Only this function's own reference to
// the response is dropped; the caller still owns the stream.
static void answer(WebKitURISchemeRequest* request, guint status, const char* type, GInputStream* stream,
                   gint64 length) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, status, NULL);
    webkit_uri_scheme_response_set_content_type(response, type);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// Serves in-memory bytes, taking the length from the GBytes so the body size is known up front;
// the caller must still unref bytes.
static void answer_bytes(WebKitURISchemeRequest* request, guint status, const char* type, GBytes* bytes) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    answer(request, status, type, stream, (gint64)g_bytes_get_size(bytes));
    g_object_unref(stream);
}

static void on_request(WebKitURISchemeRequest* request, gpointer unused) {
    (void)unused;
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (strcmp(path, "/__ping__") == 0) {
        static const char pong[] = "\"1.0.3\"";
        // The static bytes point at the array without copying it; sizeof pong - 1 leaves out the
        // terminating NUL, so the body is exactly the quoted JSON string.
        GBytes* bytes = g_bytes_new_static(pong, sizeof pong - 1);
        answer_bytes(request, 200, "application/json", bytes);
        g_bytes_unref(bytes);
        return;
    }
    if (strcmp(path, "/__sink__") == 0) {
        // The engine's own cost of carrying a large body to the program: read it all, keep nothing.
        GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
        // Counts bytes and keeps nothing: each 64 KiB read overwrites the same stack chunk, so
        // memory stays flat whatever the body size. A request with no body answers "0".
        gsize total = 0;
        if (body) {
            char chunk[65536];
            gssize n;
            while ((n = g_input_stream_read(body, chunk, sizeof chunk, NULL, NULL)) > 0) total += (gsize)n;
            g_object_unref(body);
        }
        // The answer is the count as decimal text, e.g. "1048576" for a 1 MiB body, which is a
        // valid JSON number.
        char* text = g_strdup_printf("%" G_GSIZE_FORMAT, total);
        // new_take hands text to the GBytes, which frees it with g_free when its last reference
        // goes.
        GBytes* bytes = g_bytes_new_take(text, strlen(text));
        answer_bytes(request, 200, "application/json", bytes);
        g_bytes_unref(bytes);
        return;
    }
    // Streams the file from its descriptor instead of loading it, so the measured cost is the
    // engine reading the body rather than a copy made in this program.
    if (strcmp(path, "/__file__") == 0 && big_file) {
        int fd = open(big_file, O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0) {
            // TRUE makes the stream close fd when the stream is finalized, so the success path has
            // no close of its own.
            GInputStream* stream = g_unix_input_stream_new(fd, TRUE);
            answer(request, 200, "application/octet-stream", stream, (gint64)st.st_size);
            g_object_unref(stream);
            return;
        }
        // Reached when open or fstat failed; the request then falls through to the ordinary lookup
        // of "/__file__" under root_dir below.
        if (fd >= 0) close(fd);
    }
    // Joins the request path under root_dir: "/index.html" with root "site" becomes
    // "site/index.html".
    char* file = g_build_filename(root_dir, path, NULL);
    gchar* data = NULL;
    gsize size = 0;
    // Reads the whole file into memory before answering; ownership of data then passes to the
    // GBytes.
    if (g_file_get_contents(file, &data, &size, NULL)) {
        GBytes* bytes = g_bytes_new_take(data, size);
        answer_bytes(request, 200, type_for(file), bytes);
        g_bytes_unref(bytes);
    } else {
        // A missing or unreadable file finishes the request with a not-found error rather than
        // with an HTTP status response.
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
    g_free(file);
}

// Handler for the "bench" channel. Every message gets a reply, and returning TRUE marks the
// message as handled here.
static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer unused) {
    (void)manager;
    (void)unused;
    JSCContext* context = jsc_value_get_context(value);
    // Messages are matched by their string form, so a report is expected as JSON text; that text
    // is what gets parsed below.
    char* text = jsc_value_to_string(value);
    if (strcmp(text, "ping") == 0) {
        JSCValue* pong = jsc_value_new_string(context, "1.0.3");
        webkit_script_message_reply_return_value(reply, pong);
        g_object_unref(pong);
    } else if (strcmp(text, "plan") == 0) {
        JSCValue* plan = jsc_value_new_string(context, plan_text);
        webkit_script_message_reply_return_value(reply, plan);
        g_object_unref(plan);
    } else {
        // A report: the JSON text is printed as it came; the page says whether it was the last.
        JSCValue* parsed = jsc_value_new_from_json(context, text);
        JSCValue* file = jsc_value_object_get_property(parsed, "file");
        JSCValue* report = jsc_value_object_get_property(parsed, "value");
        // "done" is read from the nested value.
        // {"op":"report","file":"a.js","value":{"ms":3,"done":true}} prints "BENCH a.js
        // {"ms":3,"done":true}" and then ends the run; "op" itself is not checked.
        JSCValue* done = jsc_value_object_get_property(report, "done");
        char* file_text = jsc_value_to_string(file);
        // An indent of 0 gives compact JSON, so each report stays on a single output line.
        char* report_text = jsc_value_to_json(report, 0);
        printf("BENCH %s %s\n", file_text, report_text);
        // Flushed at once, so whatever reads the output sees each line as soon as it is printed.
        fflush(stdout);
        gboolean last = jsc_value_to_boolean(done);
        g_free(file_text);
        g_free(report_text);
        g_object_unref(done);
        g_object_unref(report);
        g_object_unref(file);
        g_object_unref(parsed);
        JSCValue* ok = jsc_value_new_null(context);
        webkit_script_message_reply_return_value(reply, ok);
        g_object_unref(ok);
        // Quitting comes after the reply, so the page receives its null acknowledgement before the
        // main loop stops.
        if (last) gtk_main_quit();
    }
    g_free(text);
    return TRUE;
}

int main(int argc, char** argv) {
    const char* url = NULL;
    // Arguments are read as flag/value pairs. An unknown flag is skipped together with its value,
    // and a trailing flag without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--url") == 0) url = argv[i + 1];
        else if (strcmp(argv[i], "--root") == 0) root_dir = argv[i + 1];
        else if (strcmp(argv[i], "--file") == 0) big_file = argv[i + 1];
        else if (strcmp(argv[i], "--plan") == 0) plan_text = argv[i + 1];
    }
    if (!url) {
        fprintf(stderr, "usage: %s --url URL [--root DIR] [--file PATH] [--plan JSON]\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "bare", on_request, NULL, NULL);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The "::bench" detail matches the handler name registered on the next line, so only messages
    // sent to that handler arrive in on_message.
    g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message), NULL);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", NULL);

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, NULL));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare");
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_container_add(GTK_CONTAINER(window), view);
    // Closing the window also ends the main loop, just as a final report does.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
    gtk_main();
    // Only the content manager is unreferenced here; the web context was obtained with
    // get_default, not created.
    g_object_unref(content);
    return 0;
}
