// A view: one child X11 window that the host sizes, and inside it the
// window that carries the OpenGL context, no larger than the screen.
#pragma once

#include <pugl/pugl.h>

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace korvane::window {
class GlxContext;
}

/// The window, its context, its hints and what is pending for the next
/// update pass. Lives on its world's thread.
struct PuglViewImpl {
 public:
  /// A view of the world, not yet realized.
  explicit PuglViewImpl(PuglWorldImpl* world);
  /// Unrealizes (PUGL_UNREALIZE first) and leaves the world.
  ~PuglViewImpl();
  PuglViewImpl(const PuglViewImpl&) = delete;
  PuglViewImpl& operator=(const PuglViewImpl&) = delete;

  /// Sets a view hint; PUGL_BAD_PARAMETER for an unknown hint or value.
  PuglStatus setHint(PuglViewHint hint, int value);
  /// A view hint's value, PUGL_DONT_CARE for an unknown hint.
  int hint(PuglViewHint hint) const;
  /// Sets a size hint, sent to the server at once when realized.
  PuglStatus setSizeHint(PuglSizeHint hint, PuglSpan width, PuglSpan height);
  /// Sets the window title, sent to the server at once when realized.
  PuglStatus setTitle(const char* title);
  /// Creates window and context and sends PUGL_REALIZE; see puglRealize.
  PuglStatus realize();
  /// Maps the window and flushes.
  PuglStatus show(PuglShowCommand command);
  PuglStatus hide();
  /// Marks the whole view for drawing.
  PuglStatus obscure();
  /// Sends PUGL_UNREALIZE with the context current and destroys window and
  /// context, even when the host has already destroyed the parent.
  void unrealize();
  /// Unrealizes and forgets a world that is going away.
  void orphan();

  /// Turns one X event for this window into state and pugl events.
  void handleXEvent(XEvent& event);
  /// Asks the server whether the window can be seen (a hidden ancestor sends
  /// us no unmap event), at the start of each pass.
  void checkVisibility();
  /// Sends PUGL_UPDATE to a visible view.
  void sendUpdate();
  /// Sends the pending PUGL_CONFIGURE, then PUGL_EXPOSE to a visible view,
  /// then presents the frame.
  void drawPending();
  /// The window's place and size as the server last told us.
  PuglRect windowFrame() const;
  /// True when the X window is this view's window or its drawing surface.
  bool owns(Window xWindow) const { return xWindow != 0 && (xWindow == window || xWindow == surface); }

  PuglWorldImpl* world;
  PuglHandle handle = nullptr;
  PuglEventFunc eventFunc = nullptr;
  const PuglBackend* backend = nullptr;
  PuglNativeView parent = 0;
  Window window = 0;  // 0 until realized; the host's handle, sized by the host

 private:
  struct Size {
    PuglSpan width = 0;
    PuglSpan height = 0;
  };
  struct Frame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Frame&) const = default;
  };

  PuglStatus dispatch(const PuglEvent& event);
  void destroyWindow();
  void sendNormalHints();
  void sendTitle();
  /// The largest surface the view draws into: the larger of the screen and
  /// the maximum size hint, each way.
  Size largestSurface() const;
  /// The surface's place in the window: frame's size, bounded, centred.
  Frame surfaceFor(const Frame& windowFrame) const;

  std::unique_ptr<korvane::window::GlxContext> context;
  Colormap colormap = 0;
  std::string title;
  int hints[PUGL_REFRESH_RATE + 1];
  Size sizes[PUGL_MAX_ASPECT + 1];
  // The window that carries the context, a child of window: the driver
  // sizes its buffers by it, so it never grows beyond largestSurface().
  Window surface = 0;
  Size screen;       // the root window's size at realize, pixels
  Frame frame;       // the window, as the server last told us
  Frame drawn;       // the surface, in the window
  Frame configured;  // as the last PUGL_CONFIGURE told the handler
  bool configurePending = false;
  bool exposePending = false;
  bool viewable = false;
  bool windowGone = false;  // destroyed with its parent, behind our back
};
