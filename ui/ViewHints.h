// What the interface asks of its view before realizing it: the title, the
// sizes, an OpenGL core context of a given version, double-buffered,
// resizable, one frame per display refresh. The window-layer tests set up
// their views with it too.
#pragma once

#include <pugl/pugl.h>

namespace view_hints {

/// An OpenGL version to ask for.
struct GLVersion {
  int major;
  int minor;
};

/// Asked for first.
constexpr GLVersion kPreferred{4, 6};
/// Asked for when the preferred one is refused: the least the view draws
/// with, which a driver answers with its newest version compatible with it.
constexpr GLVersion kLeast{3, 3};

/// Sets the view's hints: "Korvane", 400 x 400 in 200 x 200 ... 1920 x 1080,
/// aspect 1:1 to 16:9, the OpenGL backend with a core context of version,
/// double buffer, resizable, swap interval 1. The handle, the parent and the
/// event function are the caller's.
void Apply(PuglView* view, GLVersion version);

}  // namespace view_hints
