// A host window of any size: the view draws into a surface no larger than
// the larger of the screen and its maximum size hint, each way, centred in
// the window; the configure and expose events carry the surface's size,
// puglGetFrame the window's, and the pointer's coordinates are the
// surface's.
// GoogleTest before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include "ViewHarness.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace korvane::test {
namespace {

class LargestSurface : public ViewFixture {
 protected:
  void SetUp() override {
    host = std::make_unique<TestHost>();
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(host->display(), &event, &error, &major, &minor));
    XTestFakeMotionEvent(host->display(), -1, 0, 0, CurrentTime);
    XSync(host->display(), False);
    world = puglNewWorld(PUGL_MODULE, 0);
    ASSERT_NE(world, nullptr);
    view = newInterfaceView(world, host->parent(), &log);
    ASSERT_EQ(puglRealize(view), PUGL_SUCCESS);
    ASSERT_EQ(puglShow(view, PUGL_SHOW_RAISE), PUGL_SUCCESS);
    ASSERT_TRUE(updateUntil(world, [&] { return log.count(PUGL_EXPOSE) > 0; }));
    window = static_cast<Window>(puglGetNativeView(view));
    // The interface's largest size hint is 1920 x 1080.
    Display* display = host->display();
    largestWidth = std::max(DisplayWidth(display, DefaultScreen(display)), 1920);
    largestHeight = std::max(DisplayHeight(display, DefaultScreen(display)), 1080);
    log.clear();
  }

  // The window the view draws into: the one child of the host's window.
  Window surface() const {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(host->display(), window, &root, &parent, &children, &count)) return 0;
    const Window only = count == 1 ? children[0] : 0;
    if (children) XFree(children);
    return only;
  }
  // Where the surface lies in the window.
  XWindowAttributes surfaceAttributes() const {
    XWindowAttributes attributes = {};
    XGetWindowAttributes(host->display(), surface(), &attributes);
    return attributes;
  }
  // Resizes the window as a host does and handles events until the view is configured to the size.
  bool resizeTo(int width, int height) {
    log.clear();
    host->resize(window, width, height);
    return updateUntil(world, [&] {
      const PuglRect frame = puglGetFrame(view);
      return frame.width == width && frame.height == height && log.count(PUGL_EXPOSE) > 0 &&
             log.count(PUGL_CONFIGURE) > 0;
    });
  }
  void movePointerInWindow(int x, int y) {
    Window unused = 0;
    int rootX = 0, rootY = 0;
    XTranslateCoordinates(host->display(), window, DefaultRootWindow(host->display()), x, y, &rootX, &rootY,
                          &unused);
    XTestFakeMotionEvent(host->display(), -1, rootX, rootY, CurrentTime);
    XSync(host->display(), False);
  }

  Window window = 0;
  int largestWidth = 0;
  int largestHeight = 0;
};

TEST_F(LargestSurface, WindowBeyondTheLargestSurfaceIsDrawnCentredAtTheLargestSize) {
  struct Case {
    int width, height;
  };
  // Within the bound, beyond it one way, the other, both, and back.
  const Case cases[] = {{800, 600},     {largestWidth + 580, 700},     {900, largestHeight + 301},
                        {20000, 20000}, {largestWidth, largestHeight}, {640, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    ASSERT_TRUE(resizeTo(c.width, c.height));
    const int width = std::min(c.width, largestWidth);
    const int height = std::min(c.height, largestHeight);
    const PuglConfigureEvent& configure = log.last(PUGL_CONFIGURE)->event.configure;
    EXPECT_EQ(configure.width, width);
    EXPECT_EQ(configure.height, height);
    const PuglExposeEvent& expose = log.last(PUGL_EXPOSE)->event.expose;
    EXPECT_EQ(expose.width, width);
    EXPECT_EQ(expose.height, height);
    const XWindowAttributes drawn = surfaceAttributes();
    EXPECT_EQ(drawn.width, width);
    EXPECT_EQ(drawn.height, height);
    EXPECT_EQ(drawn.x, (c.width - width) / 2);
    EXPECT_EQ(drawn.y, (c.height - height) / 2);
    EXPECT_EQ(drawn.map_state, IsViewable);
  }
}

TEST_F(LargestSurface, PointerCoordinatesAreTheSurfacesAndTheBorderIsNotPartOfTheView) {
  const int border = 290;  // pixels left and right of the surface
  ASSERT_TRUE(resizeTo(largestWidth + 2 * border, 700));
  movePointerInWindow(border + 10, 20);
  ASSERT_TRUE(updateUntil(world, [&] {
    const LoggedEvent* motion = log.last(PUGL_MOTION);
    return motion && motion->event.motion.x == 10.0;
  }));
  EXPECT_DOUBLE_EQ(log.last(PUGL_MOTION)->event.motion.y, 20.0);

  // Over the black border the pointer has left the view.
  log.clear();
  movePointerInWindow(border / 2, 20);
  ASSERT_TRUE(updateUntil(world, [&] { return log.count(PUGL_POINTER_OUT) > 0; }));
  const int motions = log.count(PUGL_MOTION);
  XTestFakeButtonEvent(host->display(), 1, True, CurrentTime);
  XTestFakeButtonEvent(host->display(), 1, False, CurrentTime);
  movePointerInWindow(border / 2 + 5, 25);
  for (int i = 0; i < 10; ++i) puglUpdate(world, 0.01);
  EXPECT_EQ(log.count(PUGL_BUTTON_PRESS), 0);
  EXPECT_EQ(log.count(PUGL_MOTION), motions);
}

}  // namespace
}  // namespace korvane::test
