// X11 numbers buttons 1 left, 2 middle, 3 right and reports wheel steps as
// presses of 4 (up), 5 (down), 6 (left) and 7 (right); pugl numbers the
// buttons 0 primary, 1 secondary, 2 middle and has scroll events.
#include "XEventMapping.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace korvane::window {

namespace {

constexpr double kMillisecondsPerSecond = 1000.0;

// Works on key, button, motion and crossing events alike, because Xlib gives these structs the
// same field names. It leaves the event type to the caller.
template <typename XInput, typename PuglInput>
void copyPointer(const XInput& from, PuglInput& to) {
  to.flags = from.send_event ? static_cast<PuglEventFlags>(PUGL_IS_SEND_EVENT) : 0u;
  // Server time is in milliseconds, so 1500 becomes 1.5 seconds.
  to.time = static_cast<double>(from.time) / kMillisecondsPerSecond;
  to.x = from.x;
  to.y = from.y;
  to.xRoot = from.x_root;
  to.yRoot = from.y_root;
  // X reports the state from just before the event, so pressing Shift does not yet show Shift
  // here.
  to.state = mapModifiers(from.state);
}

}  // namespace

// Other bits, such as Caps Lock and held mouse buttons, are dropped: ShiftMask | LockMask gives
// only PUGL_MOD_SHIFT.
PuglMods mapModifiers(unsigned int state) {
  PuglMods mods = 0;
  if (state & ShiftMask) mods |= PUGL_MOD_SHIFT;
  if (state & ControlMask) mods |= PUGL_MOD_CTRL;
  if (state & Mod1Mask) mods |= PUGL_MOD_ALT;
  if (state & Mod4Mask) mods |= PUGL_MOD_SUPER;
  return mods;
}

uint32_t mapKeysym(KeySym keysym) {
  // These keysyms lie outside the ranges tested below (XK_Escape is 0xFF1B), so without their own
  // cases they would return 0.
  switch (keysym) {
    case XK_Escape:
      return PUGL_KEY_ESCAPE;
    case XK_BackSpace:
      return 0x08;
    case XK_Tab:
      return 0x09;
    case XK_Return:
    case XK_KP_Enter:
      return 0x0D;
    case XK_Delete:
      return 0x7F;
    default:
      break;
  }
  // Latin-1 keysyms are their own code points; keysyms with the 0x01000000
  // bit carry any other code point.
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
    return static_cast<uint32_t>(keysym);
  // Masking off the marker leaves the code point: 0x010020AC becomes 0x20AC, the euro sign.
  if ((keysym & 0xFF000000UL) == 0x01000000UL) return static_cast<uint32_t>(keysym & 0x00FFFFFFUL);
  return 0;
}

PuglEvent mapKeyPress(XKeyEvent& event) {
  PuglEvent result = {};
  result.key.type = PUGL_KEY_PRESS;
  copyPointer(event, result.key);
  result.key.keycode = event.keycode;
  KeySym keysym = NoSymbol;
  char text[16];
  // Only the keysym is used, and text is discarded. The lookup applies Shift, so Shift+Q yields 81
  // rather than 113; if nothing is found, NoSymbol maps to 0.
  XLookupString(&event, text, sizeof text, &keysym, nullptr);
  result.key.key = mapKeysym(keysym);
  return result;
}

PuglEvent mapButton(const XButtonEvent& event) {
  PuglEvent result = {};
  const unsigned int button = event.button;
  if (button == 0) return result;
  if (button >= 4 && button <= 7) {
    // A wheel step arrives as a press and a release; counting both would scroll twice.
    if (event.type != ButtonPress) return result;
    result.scroll.type = PUGL_SCROLL;
    copyPointer(event, result.scroll);
    switch (button) {
      case 4:
        result.scroll.direction = PUGL_SCROLL_UP;
        result.scroll.dy = 1.0;
        break;
      case 5:
        result.scroll.direction = PUGL_SCROLL_DOWN;
        result.scroll.dy = -1.0;
        break;
      case 6:
        result.scroll.direction = PUGL_SCROLL_LEFT;
        result.scroll.dx = -1.0;
        break;
      default:
        result.scroll.direction = PUGL_SCROLL_RIGHT;
        result.scroll.dx = 1.0;
        break;
    }
    return result;
  }
  result.button.type = event.type == ButtonPress ? PUGL_BUTTON_PRESS : PUGL_BUTTON_RELEASE;
  copyPointer(event, result.button);
  switch (button) {
    case 1:
      result.button.button = 0;
      break;
    case 2:
      result.button.button = 2;
      break;
    case 3:
      result.button.button = 1;
      break;
    default:
      // Only buttons from 8 up get here, since 0 and 4 to 7 returned earlier, so the unsigned
      // subtraction cannot wrap; 9 becomes 4.
      result.button.button = button - 5;  // X 8 is pugl's 3
      break;
  }
  return result;
}

PuglEvent mapMotion(const XMotionEvent& event) {
  PuglEvent result = {};
  result.motion.type = PUGL_MOTION;
  copyPointer(event, result.motion);
  return result;
}

PuglEvent mapCrossing(const XCrossingEvent& event) {
  PuglEvent result = {};
  result.crossing.type = event.type == EnterNotify ? PUGL_POINTER_IN : PUGL_POINTER_OUT;
  copyPointer(event, result.crossing);
  switch (event.mode) {
    case NotifyGrab:
      result.crossing.mode = PUGL_CROSSING_GRAB;
      break;
    case NotifyUngrab:
      result.crossing.mode = PUGL_CROSSING_UNGRAB;
      break;
    // Also covers NotifyWhileGrabbed, a real pointer movement during a grab.
    default:
      result.crossing.mode = PUGL_CROSSING_NORMAL;
      break;
  }
  return result;
}

}  // namespace korvane::window
