#include "HostKeys.h"

#include "XErrorTrap.h"

#include <X11/Xlib.h>

#include <utility>
#include <vector>

namespace korvane::window {

namespace {

// The event masks of window and of every window inside it, as this client
// selected them; false when one cannot be read.
bool readMasks(Display* display, Window window, std::vector<std::pair<Window, long>>& masks) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) {
    return false;
  }
  masks.emplace_back(window, attributes.your_event_mask);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
    return false;
  }
  bool read = true;
  for (unsigned int i = 0; i < count && read; ++i) {
    read = readMasks(display, children[i], masks);
  }
  if (children) {
    XFree(children);
  }
  return read;
}

}  // namespace

bool takeOnlyBareKeys(void* connection, unsigned long window, std::initializer_list<unsigned long> keysyms) {
  auto* display = static_cast<Display*>(connection);
  XErrorTrap trap(display);
  std::vector<std::pair<Window, long>> masks;
  if (!readMasks(display, window, masks)) {
    trap.finish();
    return false;
  }
  // Caps Lock is Lock, Num Lock Mod2 on every common keymap.
  const unsigned int locks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
  for (const KeySym key : keysyms) {
    const KeyCode code = XKeysymToKeycode(display, key);
    if (code == 0) {
      continue;
    }
    for (const unsigned int lock : locks) {
      XGrabKey(display, code, lock, window, False, GrabModeAsync, GrabModeAsync);
    }
  }
  // Neither the window nor one inside it (the view's drawing surface)
  // takes a key press from the server any more.
  for (const auto& [w, mask] : masks) {
    XSelectInput(display, w, mask & ~KeyPressMask);
  }
  if (trap.finish() == 0) {
    return true;
  }
  // Another client holds one of the grabs: the windows take their keys themselves.
  XErrorTrap undo(display);
  XUngrabKey(display, AnyKey, AnyModifier, window);
  for (const auto& [w, mask] : masks) {
    XSelectInput(display, w, mask);
  }
  undo.finish();
  return false;
}

}  // namespace korvane::window
