// Places a test host's parent window on the screen, so that two interfaces
// open at once each show in full (the test display has no window manager).
#pragma once

#include "host/ParentWindow.h"

namespace korvane::test {

/// Moves the parent's top-left corner to (x, y) on the screen, and waits
/// until the display server has done it.
void placeParent(ParentWindow& parent, int x, int y);

}  // namespace korvane::test
