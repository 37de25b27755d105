// Keys over the view. The view takes a few keys pressed on their own (q and
// Escape close it); every other key, and any key held with a modifier, is
// the host's: Ctrl+Q quits it, Space starts its transport. A window that
// selects key presses receives them all in its host's place, and a toolkit
// acts only on key events the server delivers, not on ones a client sends
// it. So the window selects none: the server delivers every key to the
// host's window as if the view were not there, and the keys the view takes
// are grabbed on its window, taken while the pointer is over it (or the
// keyboard's focus is in it).
#pragma once

#include <initializer_list>

namespace korvane::window {

/// Leaves every key to window's ancestors but the keysyms given, which
/// window (for itself and the windows inside it, which select no key
/// presses either) takes when they are pressed without Shift, Ctrl, Alt or Super
/// (Caps Lock and Num Lock make no difference). display is the Xlib
/// connection the window's events are read from. False when the server
/// refused: window then takes every key press as before.
bool takeOnlyBareKeys(void* display, unsigned long window, std::initializer_list<unsigned long> keysyms);

}  // namespace korvane::window
