// What a window manager does to a top-level window, from a connection of
// its own: asking it to close (WM_DELETE_WINDOW) and resizing it. Xlib's
// header stays out of the tests, whose names its macros would clash with.
#pragma once

#include <string>

namespace korvane::test::e2e {

/// Sends WM_DELETE_WINDOW to the window on display; false without a display.
bool askToClose(const std::string& display, unsigned long window);
/// Resizes the window on display to width x height; false without a display.
bool resizeWindow(const std::string& display, unsigned long window, int width, int height);

}  // namespace korvane::test::e2e
