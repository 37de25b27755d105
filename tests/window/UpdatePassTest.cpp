// The update pass: its pacing, one update and one expose per pass, a
// configure only after a resize, drawing only while the view can be seen,
// and the cleared colour on the window after a pass.
// GoogleTest before Xlib, whose None and Bool macros would break it.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include "ViewHarness.h"

#include <X11/Xutil.h>

#include <chrono>
#include <memory>
#include <string>

namespace korvane::test {
namespace {

using Types = std::vector<PuglEventType>;

// A realized view that behaves like the interface's: it asks for a full
// redraw on every update and clears to a known colour on every expose.
class UpdatePass : public ViewFixture {
 protected:
  static constexpr float kClear[3] = {51.0f / 255.0f, 102.0f / 255.0f, 153.0f / 255.0f};

  // The PUGL_DOUBLE_BUFFER and PUGL_KEEP_BACK_BUFFER hints the view is realized with.
  virtual int bufferHint() const { return PUGL_TRUE; }
  virtual int keepHint() const { return PUGL_FALSE; }

  void SetUp() override {
    host = std::make_unique<TestHost>();
    world = puglNewWorld(PUGL_MODULE, 0);
    ASSERT_NE(world, nullptr);
    view = newInterfaceView(world, host->parent(), &log);
    puglSetViewHint(view, PUGL_DOUBLE_BUFFER, bufferHint());
#ifdef KORVANE_PUGL_KEEP_BACK_BUFFER
    puglSetViewHint(view, PUGL_KEEP_BACK_BUFFER, keepHint());
#endif
    log.onEvent = [](PuglView* view, const PuglEvent& event) {
      switch (event.type) {
        case PUGL_REALIZE:
          return gladLoadGL(puglGetProcAddress) ? PUGL_SUCCESS : PUGL_REALIZE_FAILED;
        case PUGL_UPDATE:
          return puglObscureView(view);
        case PUGL_EXPOSE:
          glClearColor(kClear[0], kClear[1], kClear[2], 1.0f);
          glClear(GL_COLOR_BUFFER_BIT);
          return PUGL_SUCCESS;
        default:
          return PUGL_SUCCESS;
      }
    };
    ASSERT_EQ(puglRealize(view), PUGL_SUCCESS);
    child = static_cast<Window>(puglGetNativeView(view));
  }

  // One pass; the events it delivered.
  Types pass(double timeout = 0.01) {
    log.clear();
    EXPECT_EQ(puglUpdate(world, timeout), PUGL_SUCCESS);
    return log.types();
  }

  Window child = 0;
};

TEST_F(UpdatePass, FirstPassConfiguresThenEachPassUpdatesAndExposesOnce) {
  ASSERT_EQ(puglShow(view, PUGL_SHOW_RAISE), PUGL_SUCCESS);
  EXPECT_EQ(pass(), (Types{PUGL_UPDATE, PUGL_CONFIGURE, PUGL_EXPOSE}));
  const LoggedEvent* configure = log.last(PUGL_CONFIGURE);
  ASSERT_NE(configure, nullptr);
  EXPECT_EQ(configure->event.configure.width, 400);
  EXPECT_EQ(configure->event.configure.height, 400);
  EXPECT_TRUE(configure->contextCurrent);
  EXPECT_TRUE(log.last(PUGL_EXPOSE)->contextCurrent);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pass(), (Types{PUGL_UPDATE, PUGL_EXPOSE})) << "pass " << i;

  // The host resizes its embedded view: one configure with the new size,
  // then the expose, in the pass that sees it; the others stay as they were.
  host->resize(child, 640, 360);
  int configures = 0;
  for (int i = 0; i < 200 && configures == 0; ++i) {
    const Types types = pass();
    if (log.count(PUGL_CONFIGURE) > 0) {
      ++configures;
      EXPECT_EQ(types, (Types{PUGL_UPDATE, PUGL_CONFIGURE, PUGL_EXPOSE}));
      EXPECT_EQ(log.last(PUGL_CONFIGURE)->event.configure.width, 640);
      EXPECT_EQ(log.last(PUGL_CONFIGURE)->event.configure.height, 360);
      EXPECT_EQ(log.last(PUGL_EXPOSE)->event.expose.width, 640);
      EXPECT_EQ(log.last(PUGL_EXPOSE)->event.expose.height, 360);
    } else {
      EXPECT_EQ(types, (Types{PUGL_UPDATE, PUGL_EXPOSE}));
    }
  }
  EXPECT_EQ(configures, 1);
  EXPECT_EQ(pass(), (Types{PUGL_UPDATE, PUGL_EXPOSE}));
}

#ifdef KORVANE_PUGL_KEEP_BACK_BUFFER
// Asked for, a swap that copies (GLX_OML_swap_method, which Mesa's drivers
// offer): the hint then reads PUGL_TRUE, and after each swap the back buffer
// still holds the frame drawn before it, so that a frame may draw only what
// changed. Each frame clears to a colour of its own and first reads what the
// back buffer holds: the last frame's colour, not an older one (as two
// buffers exchanged would give) nor nothing.
class KeptBackBuffer : public UpdatePass {
 protected:
  int keepHint() const override { return PUGL_TRUE; }
};

TEST_F(KeptBackBuffer, TheBackBufferHoldsTheLastFrameAfterTheSwap) {
  ASSERT_EQ(puglGetViewHint(view, PUGL_KEEP_BACK_BUFFER), PUGL_TRUE);
  int frames = 0;
  std::vector<int> found;  // the red level read back at the start of each frame
  log.onEvent = [&](PuglView* v, const PuglEvent& event) {
    if (event.type == PUGL_UPDATE) return puglObscureView(v);
    if (event.type != PUGL_EXPOSE) return PUGL_SUCCESS;
    unsigned char pixel[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(200, 200, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    found.push_back(pixel[0]);
    ++frames;
    glClearColor(static_cast<float>(10 * frames) / 255.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return PUGL_SUCCESS;
  };
  ASSERT_EQ(puglShow(view, PUGL_SHOW_RAISE), PUGL_SUCCESS);
  ASSERT_TRUE(updateUntil(world, [&] { return frames >= 6; }));
  for (size_t i = 2; i < found.size(); ++i) EXPECT_EQ(found[i], static_cast<int>(10 * i)) << "frame " << i;
}
#endif

// Double-buffered (swapped), single-buffered (flushed) or either (double
// where the display has it): the hint then tells what was granted.
class Buffering : public UpdatePass, public ::testing::WithParamInterface<int> {
 protected:
  int bufferHint() const override { return GetParam(); }
};

TEST_P(Buffering, ClearedColourIsOnTheWindowAfterThePass) {
  EXPECT_EQ(puglGetViewHint(view, PUGL_DOUBLE_BUFFER), GetParam() == PUGL_FALSE ? PUGL_FALSE : PUGL_TRUE);
  ASSERT_EQ(puglShow(view, PUGL_SHOW_RAISE), PUGL_SUCCESS);
  ASSERT_TRUE(updateUntil(world, [&] { return log.count(PUGL_EXPOSE) >= 2; }));
  // Read what the server shows, through the host's own connection.
  XImage* image = XGetImage(host->display(), child, 0, 0, 400, 400, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  auto channel = [](unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<int>((pixel >> shift) & mask);
  };
  const int points[][2] = {{0, 0}, {399, 0}, {0, 399}, {399, 399}, {200, 200}};
  for (const auto& point : points) {
    const unsigned long pixel = XGetPixel(image, point[0], point[1]);
    EXPECT_EQ(channel(pixel, image->red_mask), 51) << point[0] << "," << point[1];
    EXPECT_EQ(channel(pixel, image->green_mask), 102) << point[0] << "," << point[1];
    EXPECT_EQ(channel(pixel, image->blue_mask), 153) << point[0] << "," << point[1];
  }
  XDestroyImage(image);
}

INSTANTIATE_TEST_SUITE_P(Hints, Buffering, ::testing::Values(PUGL_TRUE, PUGL_FALSE, PUGL_DONT_CARE),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == PUGL_TRUE    ? "Double"
                                              : info.param == PUGL_FALSE ? "Single"
                                                                         : "Either");
                         });

class IdlePass : public UpdatePass, public ::testing::WithParamInterface<double> {};

TEST_P(IdlePass, ReturnsNoEarlierThanTheTimeOutLess1ms) {
  ASSERT_EQ(puglShow(view, PUGL_SHOW_RAISE), PUGL_SUCCESS);
  pass();
  const double timeout = GetParam();
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    log.clear();
    ASSERT_EQ(puglUpdate(world, timeout), PUGL_SUCCESS);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(elapsed, timeout - 0.001);
    EXPECT_EQ(log.types(), (Types{PUGL_UPDATE, PUGL_EXPOSE}));
  }
}

INSTANTIATE_TEST_SUITE_P(TimeOuts, IdlePass, ::testing::Values(0.002, 0.0167, 0.05));

TEST_F(UpdatePass, NegativeTimeOutWaitsForAnEventAndHandlesIt) {
  ASSERT_EQ(puglShow(view, PUGL_SHOW_RAISE), PUGL_SUCCESS);
  pass();
  host->resize(child, 300, 500);
  log.clear();
  // Returns once the resize arrives (a hang would show as the test's time-out).
  for (int i = 0; i < 100 && log.count(PUGL_CONFIGURE) == 0; ++i) {
    log.clear();
    ASSERT_EQ(puglUpdate(world, -1.0), PUGL_SUCCESS);
  }
  ASSERT_NE(log.last(PUGL_CONFIGURE), nullptr);
  EXPECT_EQ(log.last(PUGL_CONFIGURE)->event.configure.height, 500);
}

TEST_F(UpdatePass, HiddenParentStopsDrawingButTheSizeIsStillTracked) {
  ASSERT_EQ(puglShow(view, PUGL_SHOW_RAISE), PUGL_SUCCESS);
  ASSERT_EQ(pass(), (Types{PUGL_UPDATE, PUGL_CONFIGURE, PUGL_EXPOSE}));

  // The host hides its own window: our child gets no unmap event of its own.
  host->setParentMapped(false);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pass(), Types{}) << "pass " << i;
  host->resize(child, 500, 300);
  ASSERT_TRUE(updateUntil(world, [&] { return log.count(PUGL_CONFIGURE) > 0; }));
  EXPECT_EQ(log.types(), Types{PUGL_CONFIGURE});
  EXPECT_EQ(log.last(PUGL_CONFIGURE)->event.configure.width, 500);
  EXPECT_EQ(pass(), Types{});

  host->setParentMapped(true);
  EXPECT_EQ(pass(), (Types{PUGL_UPDATE, PUGL_EXPOSE}));
  EXPECT_EQ(log.last(PUGL_EXPOSE)->event.expose.width, 500);
}

TEST_F(UpdatePass, ViewNeverShownIsConfiguredButNotDrawn) {
  EXPECT_EQ(pass(), Types{PUGL_CONFIGURE});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pass(), Types{}) << "pass " << i;
}

}  // namespace
}  // namespace korvane::test
