// Asking a top-level window to close as a window manager does: a
// WM_DELETE_WINDOW message from a connection of its own. Xlib's header
// stays out of the tests, whose names its macros would clash with.
#pragma once

#include <string>

namespace korvane::test::e2e {

/// Sends WM_DELETE_WINDOW to the window on display; false without a display.
bool askToClose(const std::string& display, unsigned long window);

}  // namespace korvane::test::e2e
