#include "ui/ViewHints.h"

#include <pugl/gl.h>

namespace view_hints {

void Apply(PuglView* view, GLVersion version) {
  puglSetViewString(view, PUGL_WINDOW_TITLE, "Korvane");
  puglSetSizeHint(view, PUGL_DEFAULT_SIZE, 400, 400);
  puglSetSizeHint(view, PUGL_MIN_SIZE, 200, 200);
  puglSetSizeHint(view, PUGL_MAX_SIZE, 1920, 1080);
  puglSetSizeHint(view, PUGL_MIN_ASPECT, 1, 1);
  puglSetSizeHint(view, PUGL_MAX_ASPECT, 16, 9);
  puglSetBackend(view, puglGlBackend());
  puglSetViewHint(view, PUGL_CONTEXT_API, PUGL_OPENGL_API);
  puglSetViewHint(view, PUGL_CONTEXT_VERSION_MAJOR, version.major);
  puglSetViewHint(view, PUGL_CONTEXT_VERSION_MINOR, version.minor);
  puglSetViewHint(view, PUGL_CONTEXT_PROFILE, PUGL_OPENGL_CORE_PROFILE);
  puglSetViewHint(view, PUGL_DOUBLE_BUFFER, PUGL_TRUE);
  puglSetViewHint(view, PUGL_RESIZABLE, PUGL_TRUE);
  puglSetViewHint(view, PUGL_SWAP_INTERVAL, 1);
#ifdef KORVANE_PUGL_KEEP_BACK_BUFFER
  // A swap that leaves the back buffer as drawn lets a frame draw only the
  // bands that changed, with nothing copied back.
  puglSetViewHint(view, PUGL_KEEP_BACK_BUFFER, PUGL_TRUE);
#endif
}

}  // namespace view_hints
