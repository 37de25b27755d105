// What OpenGL a display offers, told when it does not offer what the view
// needs: for the one line that says why there is no view.
#pragma once

#include <string>

namespace korvane::window {

/// The version and renderer of an OpenGL context of the driver's own kind
/// (no version or profile asked for) on the display Xlib opens by default,
/// as "<version>, renderer <renderer>"; empty when even that context cannot
/// be had. Opens a connection of its own and leaves nothing behind.
std::string offeredOpenGL();

}  // namespace korvane::window
