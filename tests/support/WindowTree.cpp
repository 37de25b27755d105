/*
 * Copies a window's children out of the list Xlib allocates, so that list is freed here and
 * callers own a plain vector.
 */
#include "support/WindowTree.h"

namespace korvane::test {

std::vector<Window> childWindows(Display* display, Window window) {
  Window root = 0, parent = 0;
  Window* list = nullptr;
  unsigned int count = 0;
  std::vector<Window> result;
  if (XQueryTree(display, window, &root, &parent, &list, &count)) {
    result.assign(list, list + count);
  }
  if (list) {
    XFree(list);
  }
  return result;
}

}  // namespace korvane::test
