// The display's refresh rate, for PUGL_REFRESH_RATE.
#pragma once

#include <pugl/pugl.h>

#include <X11/Xlib.h>

namespace korvane::window {

/// The refresh rate of the screen's current mode in whole Hz (the primary
/// output's, else the first active one's), or PUGL_DONT_CARE when the
/// display reports none or a rate of 0 or below.
int readRefreshRate(Display* display);

}  // namespace korvane::window
