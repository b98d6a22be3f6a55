/* A small X client for the end-to-end tests, doing what other clients may do
   to a saver that holds the screen:
     x11_probe grab             exit 0 when the keyboard and the pointer can be
                                grabbed (nothing holds them), 1 when not
     x11_probe hold SECONDS     grabs the keyboard and holds it that long;
                                "held" on standard output once it is held
     x11_probe reparent WINDOW  reparents the window into an unmapped window
                                of this client's own and stays 3 seconds
     x11_probe flood N KEY      N XTEST presses and releases of Shift, then
                                KEY (a keysym name) pressed and released;
                                it ends once the server has taken them all */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void pause_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d || argc < 2) {
    fprintf(stderr, "x11_probe: no display, or no command\n");
    return 2;
  }
  Window root = DefaultRootWindow(d);
  if (strcmp(argv[1], "grab") == 0) {
    int k = XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    int p = XGrabPointer(d, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    printf("keyboard %s, pointer %s\n", k == GrabSuccess ? "free" : "held", p == GrabSuccess ? "free" : "held");
    return k == GrabSuccess && p == GrabSuccess ? 0 : 1;
  }
  if (strcmp(argv[1], "hold") == 0 && argc == 3) {
    Window w = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    XSetWindowAttributes a;
    a.override_redirect = True;
    XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
    XMapWindow(d, w);
    XSync(d, False);
    for (int i = 0; i < 100; ++i) {
      if (XGrabKeyboard(d, w, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) break;
      pause_ms(20);
    }
    printf("held\n");
    fflush(stdout);
    XSync(d, False);
    pause_ms(atol(argv[2]) * 1000);
    XUngrabKeyboard(d, CurrentTime);
    XCloseDisplay(d);
    return 0;
  }
  if (strcmp(argv[1], "reparent") == 0 && argc == 3) {
    Window target = (Window)strtoul(argv[2], NULL, 0);
    Window box = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
    XReparentWindow(d, target, box, 0, 0);
    XSync(d, False);
    pause_ms(3000);
    XCloseDisplay(d);
    return 0;
  }
  if (strcmp(argv[1], "flood") == 0 && argc == 4) {
    int ev, er, major, minor;
    if (!XTestQueryExtension(d, &ev, &er, &major, &minor)) {
      fprintf(stderr, "x11_probe: no XTEST\n");
      return 2;
    }
    long n = atol(argv[2]);
    KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    KeyCode key = XKeysymToKeycode(d, XStringToKeysym(argv[3]));
    for (long i = 0; i < n; ++i) {
      XTestFakeKeyEvent(d, shift, (i & 1) == 0, CurrentTime);
      if (i % 1000 == 0) XFlush(d);
    }
    if (n & 1) XTestFakeKeyEvent(d, shift, False, CurrentTime);
    XSync(d, False);
    XTestFakeKeyEvent(d, key, True, CurrentTime);
    XTestFakeKeyEvent(d, key, False, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
  }
  fprintf(stderr, "x11_probe: unknown command %s\n", argv[1]);
  return 2;
}
