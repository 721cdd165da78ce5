/* A small window that offers the paths on its command line as text/uri-list and starts a drag
 * when button 1 is pressed on it and the pointer moves: another application's drag, as a file
 * manager would make it. Usage: kivo_drag_source X Y PATH...  (window placed at X,Y). It prints
 * "ready" once it is shown, "dropped" when the drag ended with a drop somewhere, "cancelled"
 * when not, and leaves after that. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static char **uris;

static void on_data_get(GtkWidget *w, GdkDragContext *ctx, GtkSelectionData *data, guint info, guint time,
                        gpointer user) {
    (void)w; (void)ctx; (void)info; (void)time; (void)user;
    gtk_selection_data_set_uris(data, uris);
}

static void on_drag_end(GtkWidget *w, GdkDragContext *ctx, gpointer user) {
    (void)w; (void)ctx; (void)user;
    printf("ended\n");
    fflush(stdout);
    gtk_main_quit();
}

static gboolean on_failed(GtkWidget *w, GdkDragContext *ctx, GtkDragResult result, gpointer user) {
    (void)w; (void)ctx; (void)user;
    printf("cancelled %d\n", (int)result);
    fflush(stdout);
    return FALSE;
}

static void on_mapped(GtkWidget *w, GdkEvent *e, gpointer user) {
    (void)w; (void)e; (void)user;
    printf("ready\n");
    fflush(stdout);
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    if (argc < 4) {
        fprintf(stderr, "usage: %s X Y PATH...\n", argv[0]);
        return 2;
    }
    int n = argc - 3;
    uris = g_new0(char *, n + 1);
    for (int i = 0; i < n; i++) {
        GError *err = NULL;
        uris[i] = g_filename_to_uri(argv[i + 3], NULL, &err);
        if (!uris[i]) {
            fprintf(stderr, "%s: %s\n", argv[i + 3], err->message);
            return 2;
        }
    }

    GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(win), "kivo-drag-source");
    gtk_window_set_default_size(GTK_WINDOW(win), 160, 160);
    gtk_window_move(GTK_WINDOW(win), atoi(argv[1]), atoi(argv[2]));
    GtkWidget *box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(win), box);
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));

    GtkTargetEntry target = {"text/uri-list", GTK_TARGET_OTHER_APP, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), NULL);
    g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), NULL);
    g_signal_connect(box, "drag-failed", G_CALLBACK(on_failed), NULL);
    g_signal_connect(win, "map-event", G_CALLBACK(on_mapped), NULL);
    g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(win);
    gtk_main();
    return 0;
}
