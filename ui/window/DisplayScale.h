// How large the display wants text and lines: the X resource Xft.dpi, which
// desktops set for HiDPI screens, against the 96 dots per inch of a plain
// screen.
#pragma once

#include <X11/Xlib.h>

namespace korvane::window {

/// The scale factor a resource string (as XResourceManagerString gives it)
/// names through Xft.dpi: dpi / 96, or 1 when it names none, or no positive
/// number.
double scaleFromResources(const char* resources);

/// The scale factor of a display's resources.
double displayScaleFactor(Display* display);

}  // namespace korvane::window
