// The OpenGL context of one view, on GLX.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace korvane::window {

/// What a view asks of its context.
struct ContextRequest {
  int major = 2;  // OpenGL version
  int minor = 0;
  bool core = true;      // core profile (only meaningful from 3.2)
  int doubleBuffer = 1;  // 1 on, 0 off, -1 either
  // Prefer a double-buffered configuration whose swap copies the back
  // buffer to the front and leaves it as drawn (GLX_OML_swap_method).
  bool keepBackBuffer = false;
};

/// A GLX framebuffer configuration and a context made for it through
/// GLX_ARB_create_context_profile, never forward-compatible (the view draws
/// wide lines). The configuration is the best true-colour one the display
/// has: double-buffered before single (where the request allows either),
/// 8 bits per colour before 10-10-10 before 5-6-5, then (when asked) one
/// whose swap leaves the back buffer as drawn, 8 bits of alpha before
/// none, no depth, stencil or multisampling before some. Owned by its view;
/// used on the view's thread only.
class GlxContext {
 public:
  /// Chooses the configuration and creates the context; throws WindowError
  /// (PUGL_BACKEND_FAILED without GLX, PUGL_SET_FORMAT_FAILED,
  /// PUGL_CREATE_CONTEXT_FAILED) and leaves nothing.
  GlxContext(Display* display, int screen, const ContextRequest& request);
  /// Releases the context if current and destroys it.
  ~GlxContext();
  GlxContext(const GlxContext&) = delete;
  GlxContext& operator=(const GlxContext&) = delete;

  /// The visual a window for this context must have.
  const XVisualInfo& visual() const;
  /// Makes the context current on the window (a no-op when it already is).
  bool makeCurrent(Window window);
  /// Makes the context current with no window, for a window already gone.
  bool makeCurrentWithoutWindow();
  /// Leaves no context current on this thread.
  void release();
  /// Presents the back buffer, or flushes a single-buffered context.
  void present(Window window);
  /// Asks for a swap interval where GLX offers a way; returns false if none.
  bool setSwapInterval(Window window, int interval);
  /// True when the blank-separated extension list holds exactly this name.
  static bool hasExtension(const char* list, const char* name);
  /// True when the frames are presented by a swap (else by a flush).
  bool isDoubleBuffered() const { return doubleBuffered; }
  /// True when a swap copies the back buffer and leaves it as drawn, so
  /// that a frame may draw only what changed since the last one.
  bool keepsBackBuffer() const { return keptBackBuffer; }
  /// A configuration's place in the order above, lower is better; -1 for
  /// one the view cannot use. extras: depth + stencil + sample bits; plain:
  /// no caveat; keeps: its swap leaves the back buffer as drawn (and that
  /// was asked for).
  static long configRank(int doubleBuffer, int red, int green, int blue, int alpha, int extras, bool plain,
                         bool keeps = false);

 private:
  /// The best configuration for doubleBuffer (1 on, 0 off, -1 either), or
  /// null; with keepBackBuffer, one whose swap copies ranks higher.
  static GLXFBConfig chooseConfig(Display* display, int screen, int doubleBuffer, bool keepBackBuffer);
  /// True when the configuration is double-buffered and its swap copies.
  static bool swapCopies(Display* display, int screen, GLXFBConfig config);

  Display* display;
  GLXFBConfig config = nullptr;
  XVisualInfo* visualInfo = nullptr;
  GLXContext context = nullptr;
  bool doubleBuffered = false;
  bool keptBackBuffer = false;
};

}  // namespace korvane::window
