/* close_window <window-id>: asks an X window to close the way a window
 * manager does when its close box is clicked, by sending WM_DELETE_WINDOW
 * in a WM_PROTOCOLS client message. Exit 0 when sent, 2 on a bad argument,
 * a window that does not exist or no display. */
#include <X11/Xlib.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

/* A window id that names no window comes back as an X error; without this
 * handler Xlib would end the program with its own status. */
static int g_xError = 0;

static int RecordXError(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    g_xError = 1;
    return 0;
}

static int ParseWindowId(const char* text, Window* out) {
    char* end = NULL;
    errno = 0;
    /* Base 0 takes both the decimal ids xdotool prints and 0x... ids. */
    unsigned long value = strtoul(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || value == 0) return 0;
    *out = (Window)value;
    return 1;
}

int main(int argc, char** argv) {
    Window window;
    if (argc != 2 || !ParseWindowId(argv[1], &window)) {
        fprintf(stderr, "usage: close_window <window-id>\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "close_window: cannot open the display\n");
        return 2;
    }

    XSetErrorHandler(RecordXError);

    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    if (sent == 0 || g_xError) {
        fprintf(stderr, "close_window: could not send to window 0x%lx\n", (unsigned long)window);
        return 2;
    }
    return 0;
}
