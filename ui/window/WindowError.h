// The failure of a window-layer constructor, with the status the entry
// point hands back.
#pragma once

#include <pugl/pugl.h>

#include <stdexcept>

namespace korvane::window {

/// Thrown by the layer's constructors; the entry points turn it into its status.
struct WindowError : std::runtime_error {
  WindowError(PuglStatus status, const char* what) : std::runtime_error(what), status(status) {}
  PuglStatus status;
};

}  // namespace korvane::window
