// Input as the server delivers it: keys, buttons, wheel steps and motion
// injected through XTest on the host's connection, and the window
// manager's close request, reach the view with pugl's values.
// GoogleTest before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include "ViewHarness.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>
#include <string>

namespace korvane::test {
namespace {

class InputEvents : public ViewFixture {
 protected:
  void SetUp() override {
    host = std::make_unique<TestHost>();
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(host->display(), &event, &error, &major, &minor));
    // The pointer starts outside the view, wherever the last test left it:
    // a view mapped under it would see it enter and leave in the next
    // test's log.
    XTestFakeMotionEvent(host->display(), -1, 0, 0, CurrentTime);
    XSync(host->display(), False);
    world = puglNewWorld(PUGL_MODULE, 0);
    ASSERT_NE(world, nullptr);
    view = newInterfaceView(world, host->parent(), &log);
    ASSERT_EQ(puglRealize(view), PUGL_SUCCESS);
    ASSERT_EQ(puglShow(view, PUGL_SHOW_RAISE), PUGL_SUCCESS);
    ASSERT_TRUE(updateUntil(world, [&] { return log.count(PUGL_CONFIGURE) > 0; }));
    child = static_cast<Window>(puglGetNativeView(view));
    log.clear();
  }

  // Moves the pointer to a point of the view (view pixels from its top left).
  void movePointer(int x, int y) {
    Window unused = 0;
    int rootX = 0, rootY = 0;
    XTranslateCoordinates(host->display(), child, DefaultRootWindow(host->display()), x, y, &rootX, &rootY,
                          &unused);
    XTestFakeMotionEvent(host->display(), -1, rootX, rootY, CurrentTime);
    XSync(host->display(), False);
  }
  void clickButton(unsigned int button) {
    XTestFakeButtonEvent(host->display(), button, True, CurrentTime);
    XTestFakeButtonEvent(host->display(), button, False, CurrentTime);
    XSync(host->display(), False);
  }
  // Handles events until n of the type have arrived.
  bool waitFor(PuglEventType type, int n = 1) {
    return updateUntil(world, [&] { return log.count(type) >= n; });
  }

  Window child = 0;
};

TEST_F(InputEvents, MotionCarriesViewAndRootCoordinatesAsDoubles) {
  movePointer(123, 77);
  ASSERT_TRUE(updateUntil(world, [&] {
    const LoggedEvent* motion = log.last(PUGL_MOTION);
    return motion && motion->event.motion.x == 123.0;
  }));
  const PuglMotionEvent& motion = log.last(PUGL_MOTION)->event.motion;
  EXPECT_DOUBLE_EQ(motion.x, 123.0);
  EXPECT_DOUBLE_EQ(motion.y, 77.0);
  EXPECT_DOUBLE_EQ(motion.xRoot, TestHost::kParentX + 123.0);
  EXPECT_DOUBLE_EQ(motion.yRoot, TestHost::kParentY + 77.0);
}

// The pointer crossing the view's edge: in where it enters, out where it
// leaves, each once, also while a button is held (the view keeps the
// pointer's motion then, but the pointer is no longer over it).
TEST_F(InputEvents, CrossingTheEdgeGivesPointerInAndOut) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "button held" : "no button");
    log.clear();
    movePointer(-20, 50);
    movePointer(40, 50);
    ASSERT_TRUE(waitFor(PUGL_POINTER_IN));
    const PuglCrossingEvent& in = log.last(PUGL_POINTER_IN)->event.crossing;
    EXPECT_DOUBLE_EQ(in.x, 40.0);
    EXPECT_DOUBLE_EQ(in.y, 50.0);
    EXPECT_EQ(in.mode, PUGL_CROSSING_NORMAL);
    if (held) {
      XTestFakeButtonEvent(host->display(), 1, True, CurrentTime);
    }
    movePointer(-30, 60);
    ASSERT_TRUE(waitFor(PUGL_POINTER_OUT));
    const PuglCrossingEvent& out = log.last(PUGL_POINTER_OUT)->event.crossing;
    EXPECT_DOUBLE_EQ(out.x, -30.0);
    EXPECT_DOUBLE_EQ(out.y, 60.0);
    EXPECT_EQ(out.mode, PUGL_CROSSING_NORMAL);
    if (held) {
      // Released outside, the grab ends: the server says so once more.
      XTestFakeButtonEvent(host->display(), 1, False, CurrentTime);
      XSync(host->display(), False);
      ASSERT_TRUE(waitFor(PUGL_BUTTON_RELEASE));
      ASSERT_TRUE(waitFor(PUGL_POINTER_OUT, 2));
      EXPECT_EQ(log.last(PUGL_POINTER_OUT)->event.crossing.mode, PUGL_CROSSING_UNGRAB);
    }
    EXPECT_EQ(log.count(PUGL_POINTER_IN), 1);
    EXPECT_EQ(log.count(PUGL_POINTER_OUT), held ? 2 : 1);
  }
}

struct ButtonCase {
  unsigned int xButton;
  uint32_t puglButton;
};

class Buttons : public InputEvents, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(Buttons, PressAndReleaseArriveWithPuglNumberingAndPosition) {
  movePointer(150, 210);
  clickButton(GetParam().xButton);
  ASSERT_TRUE(waitFor(PUGL_BUTTON_RELEASE));
  const LoggedEvent* press = log.last(PUGL_BUTTON_PRESS);
  const LoggedEvent* release = log.last(PUGL_BUTTON_RELEASE);
  ASSERT_NE(press, nullptr);
  EXPECT_EQ(log.count(PUGL_BUTTON_PRESS), 1);
  EXPECT_EQ(log.count(PUGL_BUTTON_RELEASE), 1);
  EXPECT_EQ(log.count(PUGL_SCROLL), 0);
  EXPECT_EQ(press->event.button.button, GetParam().puglButton);
  EXPECT_EQ(release->event.button.button, GetParam().puglButton);
  EXPECT_DOUBLE_EQ(press->event.button.x, 150.0);
  EXPECT_DOUBLE_EQ(press->event.button.y, 210.0);
  EXPECT_DOUBLE_EQ(release->event.button.x, 150.0);
  EXPECT_DOUBLE_EQ(release->event.button.y, 210.0);
}

// X: 1 left, 2 middle, 3 right; pugl: 0 primary, 1 secondary, 2 middle.
INSTANTIATE_TEST_SUITE_P(XButtons, Buttons,
                         ::testing::Values(ButtonCase{1, 0}, ButtonCase{3, 1}, ButtonCase{2, 2},
                                           ButtonCase{8, 3}),
                         [](const ::testing::TestParamInfo<ButtonCase>& info) {
                           return "X" + std::to_string(info.param.xButton);
                         });

struct ScrollCase {
  unsigned int xButton;
  double dx;
  double dy;
  PuglScrollDirection direction;
};

class Wheel : public InputEvents, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(Wheel, StepIsOneScrollEventAndNoButtonEvents) {
  movePointer(60, 250);
  clickButton(GetParam().xButton);
  // A second, different step marks the end of the first one's events.
  movePointer(61, 250);
  ASSERT_TRUE(waitFor(PUGL_SCROLL));
  ASSERT_TRUE(updateUntil(world, [&] {
    const LoggedEvent* motion = log.last(PUGL_MOTION);
    return motion && motion->event.motion.x == 61.0;
  }));
  EXPECT_EQ(log.count(PUGL_SCROLL), 1);
  EXPECT_EQ(log.count(PUGL_BUTTON_PRESS), 0);
  EXPECT_EQ(log.count(PUGL_BUTTON_RELEASE), 0);
  const PuglScrollEvent& scroll = log.last(PUGL_SCROLL)->event.scroll;
  EXPECT_DOUBLE_EQ(scroll.dx, GetParam().dx);
  EXPECT_DOUBLE_EQ(scroll.dy, GetParam().dy);
  EXPECT_EQ(scroll.direction, GetParam().direction);
  EXPECT_DOUBLE_EQ(scroll.x, 60.0);
  EXPECT_DOUBLE_EQ(scroll.y, 250.0);
}

// X reports wheel steps as buttons 4 (up), 5 (down), 6 (left), 7 (right).
INSTANTIATE_TEST_SUITE_P(XButtons, Wheel,
                         ::testing::Values(ScrollCase{4, 0.0, 1.0, PUGL_SCROLL_UP},
                                           ScrollCase{5, 0.0, -1.0, PUGL_SCROLL_DOWN},
                                           ScrollCase{6, -1.0, 0.0, PUGL_SCROLL_LEFT},
                                           ScrollCase{7, 1.0, 0.0, PUGL_SCROLL_RIGHT}),
                         [](const ::testing::TestParamInfo<ScrollCase>& info) {
                           return "X" + std::to_string(info.param.xButton);
                         });

struct KeyCase {
  const char* name;
  KeySym held;  // NoSymbol for none
  KeySym pressed;
  uint32_t key;
};

class Keys : public InputEvents, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Keys, PressArrivesWithTheTypedKey) {
  Display* display = host->display();
  XSetInputFocus(display, child, RevertToParent, CurrentTime);
  const KeyCase& c = GetParam();
  const KeyCode held = c.held == NoSymbol ? 0 : XKeysymToKeycode(display, c.held);
  const KeyCode pressed = XKeysymToKeycode(display, c.pressed);
  ASSERT_NE(pressed, 0);
  if (held) XTestFakeKeyEvent(display, held, True, CurrentTime);
  XTestFakeKeyEvent(display, pressed, True, CurrentTime);
  XTestFakeKeyEvent(display, pressed, False, CurrentTime);
  if (held) XTestFakeKeyEvent(display, held, False, CurrentTime);
  XSync(display, False);
  ASSERT_TRUE(waitFor(PUGL_KEY_PRESS, held ? 2 : 1));
  const PuglKeyEvent& key = log.last(PUGL_KEY_PRESS)->event.key;
  EXPECT_EQ(key.key, c.key);
  EXPECT_EQ(key.keycode, pressed);
}

INSTANTIATE_TEST_SUITE_P(Typed, Keys,
                         ::testing::Values(KeyCase{"q", NoSymbol, XK_q, 113},
                                           KeyCase{"ShiftQ", XK_Shift_L, XK_q, 81},
                                           KeyCase{"Escape", NoSymbol, XK_Escape, PUGL_KEY_ESCAPE}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                           return std::string(info.param.name);
                         });

// The window manager's close request, and a client message that is not one.
TEST_F(InputEvents, DeleteWindowRequestIsACloseEventAndOtherMessagesAreNot) {
  Display* display = host->display();
  auto send = [&](Atom type, Atom protocol) {
    XEvent message = {};
    message.xclient.type = ClientMessage;
    message.xclient.window = child;
    message.xclient.message_type = type;
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(protocol);
    message.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, child, False, NoEventMask, &message);
    XSync(display, False);
  };
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  send(protocols, XInternAtom(display, "WM_TAKE_FOCUS", False));
  send(XInternAtom(display, "KORVANE_TEST", False), XInternAtom(display, "WM_DELETE_WINDOW", False));
  send(protocols, XInternAtom(display, "WM_DELETE_WINDOW", False));
  ASSERT_TRUE(waitFor(PUGL_CLOSE));
  for (int i = 0; i < 3; ++i) puglUpdate(world, 0.005);
  EXPECT_EQ(log.count(PUGL_CLOSE), 1);
}

}  // namespace
}  // namespace korvane::test
