// Times a program from its start to the moment its first picture shows on
// the X server named by DISPLAY: the colour at the centre of the screen is
// watched until it changes. Prints the milliseconds and ends the program.
//
//   first_picture [--timeout-ms N] PROGRAM ARGS...
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

unsigned long centre_pixel(::Display* x, Window root, int cx, int cy) {
  XImage* image = XGetImage(x, root, cx, cy, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  long timeout_ms = 5000;
  if (arg + 1 < argc && std::strcmp(argv[arg], "--timeout-ms") == 0) {
    timeout_ms = std::atol(argv[arg + 1]);
    arg += 2;
  }
  if (arg >= argc) {
    std::fprintf(stderr, "usage: first_picture [--timeout-ms N] PROGRAM ARGS...\n");
    return 2;
  }
  ::Display* x = XOpenDisplay(nullptr);
  if (!x) {
    std::fprintf(stderr, "first_picture: cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(x);
  const int cx = DisplayWidth(x, DefaultScreen(x)) / 2;
  const int cy = DisplayHeight(x, DefaultScreen(x)) / 2;
  const unsigned long before = centre_pixel(x, root, cx, cy);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[arg], nullptr, nullptr, argv + arg, environ) != 0) {
    std::perror("first_picture: cannot start the program");
    return 1;
  }
  int rc = 1;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    const long ms = long(std::chrono::duration_cast<std::chrono::microseconds>(now - start).count() / 1000);
    if (centre_pixel(x, root, cx, cy) != before) {
      std::printf("%ld\n", ms);
      rc = 0;
      break;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::fprintf(stderr, "first_picture: the program ended before showing anything\n");
      pid = 0;
      break;
    }
    if (ms > timeout_ms) {
      std::fprintf(stderr, "first_picture: nothing shown within %ld ms\n", timeout_ms);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  if (pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  XCloseDisplay(x);
  return rc;
}
