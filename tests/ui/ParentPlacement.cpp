/*
 * Xlib buffers the move request; XSync sends it and waits for the server.
 */
#include "ParentPlacement.h"

#include <X11/Xlib.h>

namespace korvane::test {

void placeParent(ParentWindow& parent, int x, int y) {
  XMoveWindow(parent.display(), parent.window(), x, y);
  XSync(parent.display(), False);
}

}  // namespace korvane::test
