// Input events of X11 in pugl's terms.
#pragma once

#include <pugl/pugl.h>

#include <X11/Xlib.h>

namespace korvane::window {

/// The modifier keys of an X event state.
PuglMods mapModifiers(unsigned int state);

/// The pugl key of a keysym: its Unicode code point, or PUGL_KEY_ESCAPE and
/// the other control characters, or 0 for keys that type nothing.
uint32_t mapKeysym(KeySym keysym);

/// A key press, with the key as typed under the event's modifiers.
PuglEvent mapKeyPress(XKeyEvent& event);

/// A button press or release: X buttons 1, 3 and 2 are pugl's 0, 1 and 2;
/// 4 to 7 are scroll steps (press only); from 8 on they count on from 3.
/// Returns PUGL_NOTHING for the release of a scroll button.
PuglEvent mapButton(const XButtonEvent& event);

/// Pointer motion.
PuglEvent mapMotion(const XMotionEvent& event);

/// The pointer entering (EnterNotify) or leaving (LeaveNotify) the window.
PuglEvent mapCrossing(const XCrossingEvent& event);

}  // namespace korvane::window
