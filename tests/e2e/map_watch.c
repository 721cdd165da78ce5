/* Watches the top-level windows of the display as the window manager takes them: prints
 * "ready" once it listens, then "taken <window id> <width>x<height>" for each window the window
 * manager reparents into its frame, with the size the window had at that moment, which is the
 * size it was mapped with. Sizes come from the root window's own event stream (creation and
 * every configure of its children, in order), so no change can slip between a query and an
 * event. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

struct known {
    Window id;
    int width, height;
};

static struct known windows[4096];
static int count;

static struct known* find(Window id, int add) {
    for (int i = 0; i < count; i++)
        if (windows[i].id == id) return &windows[i];
    if (!add || count == (int)(sizeof windows / sizeof windows[0])) return NULL;
    windows[count].id = id;
    return &windows[count++];
}

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == CreateNotify && e.xcreatewindow.parent == root) {
            struct known* k = find(e.xcreatewindow.window, 1);
            if (k) k->width = e.xcreatewindow.width, k->height = e.xcreatewindow.height;
        } else if (e.type == ConfigureNotify && e.xconfigure.event == root) {
            struct known* k = find(e.xconfigure.window, 0);
            if (k) k->width = e.xconfigure.width, k->height = e.xconfigure.height;
        } else if (e.type == ReparentNotify && e.xreparent.event == root && e.xreparent.parent != root) {
            struct known* k = find(e.xreparent.window, 0);
            if (k) {
                printf("taken %lu %dx%d\n", (unsigned long)k->id, k->width, k->height);
                fflush(stdout);
            }
        }
    }
}
