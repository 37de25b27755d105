// The X server's window tree as a test reads it.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace korvane::test {

/// The children of window as the server has them now, in stacking order
/// (bottom first); none when the window is gone. Sends no sync first.
std::vector<Window> childWindows(Display* display, Window window);

}  // namespace korvane::test
