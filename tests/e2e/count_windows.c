/* count_windows SECONDS READY-FILE: counts the top-level windows made on the
 * screen (CreateNotify on the root, override-redirect windows left out) for
 * SECONDS and prints the count. READY-FILE is created once it listens, so a
 * test starts the bench only after that. Exit 0, or 2 on a bad argument or no
 * display. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <time.h>

static double Now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc != 3 || atof(argv[1]) <= 0) {
        fprintf(stderr, "usage: count_windows SECONDS READY-FILE\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "count_windows: cannot open the display\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    FILE* ready = fopen(argv[2], "w");
    if (!ready) return 2;
    fclose(ready);

    const double end = Now() + atof(argv[1]);
    int made = 0;
    const int fd = ConnectionNumber(display);
    for (double now = Now(); now < end; now = Now()) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify && !event.xcreatewindow.override_redirect) ++made;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        struct timeval wait = {0, 20000};
        select(fd + 1, &readable, NULL, NULL, &wait);
    }
    printf("%d\n", made);
    XCloseDisplay(display);
    return 0;
}
