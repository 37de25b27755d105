// How long a program takes from its start to the analyser's first picture:
// it starts the command, watches the display for a mapped window of class
// "Korvane" (the analyser's view, whichever program hosts it) and reads the
// view back until a pixel of it is lit, then prints the seconds since the
// start to that picture and to the view's mapping on standard output (the
// program's own output goes to standard error) and ends the program by its
// process id (SIGTERM, then SIGKILL after 5 s).
//
//   korvane_first_picture COMMAND [ARG]...     exit 1 after 30 s without a picture
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int ignoreErrors(Display*, XErrorEvent*) { return 0; }  // a window may go between two requests

bool isView(Display* display, Window w) {
  XClassHint hint{};
  if (!XGetClassHint(display, w, &hint)) {
    return false;
  }
  const bool view = hint.res_class && std::strcmp(hint.res_class, "Korvane") == 0;
  XFree(hint.res_name);
  XFree(hint.res_class);
  XWindowAttributes attributes;
  return view && XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable;
}

std::optional<Window> findView(Display* display, Window w) {
  if (isView(display, w)) {
    return w;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, w, &root, &parent, &children, &count)) {
    return std::nullopt;
  }
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    found = findView(display, children[i]);
  }
  if (children) {
    XFree(children);
  }
  return found;
}

// Any pixel of the view brighter than the black it starts as.
bool lit(Display* display, Window view) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, view, &attributes) || attributes.width <= 0 || attributes.height <= 0) {
    return false;
  }
  XImage* image = XGetImage(display, view, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) {
    return false;
  }
  bool any = false;
  for (int y = 0; y < attributes.height && !any; y += 2) {
    for (int x = 0; x < attributes.width && !any; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      any = ((p >> 16) & 0xff) > 40 || ((p >> 8) & 0xff) > 40 || (p & 0xff) > 40;
    }
  }
  XDestroyImage(image);
  return any;
}

void stop(pid_t pid) {
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s COMMAND [ARG]...\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "first-picture: no display\n");
    return 1;
  }
  XSetErrorHandler(ignoreErrors);
  const Window root = DefaultRootWindow(display);

  const auto start = Clock::now();
  pid_t pid = 0;
  // The program's own output goes with its errors: standard output carries
  // only the figure.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  const int spawned = posix_spawnp(&pid, argv[1], &actions, nullptr, argv + 1, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "first-picture: cannot start %s\n", argv[1]);
    return 1;
  }
  std::optional<double> mapped, seconds;
  while (Clock::now() - start < std::chrono::seconds(30)) {
    const auto view = findView(display, root);
    if (view && !mapped) {
      mapped = std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (view && lit(display, *view)) {
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      std::fprintf(stderr, "first-picture: %s ended before its first picture\n", argv[1]);
      XCloseDisplay(display);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stop(pid);
  XCloseDisplay(display);
  if (!seconds) {
    std::fprintf(stderr, "first-picture: no picture from %s in 30 s\n", argv[1]);
    return 1;
  }
  std::printf("%.4f %.4f\n", *seconds, *mapped);
  return 0;
}
