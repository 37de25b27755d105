// A piece of the screen read back from the X server as a picture, the way
// a person sees it: whatever is drawn there, in 8-bit RGB.
#pragma once

#include "support/Picture.h"

#include <X11/Xlib.h>

namespace korvane::test {

/// The rectangle x, y, width x height of drawable, which must lie inside
/// it; an empty picture when the server gives no image.
Picture grabPicture(Display* display, Drawable drawable, int x, int y, int width, int height);

}  // namespace korvane::test
