// Keys over the view: a bare q or Escape closes it; every other key, and
// any key held with Ctrl, Alt or Super, is the host's (Ctrl+Q quits a host)
// and reaches the host's window as if the view were not there.
// GoogleTest before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include "host/UIHost.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <string>
#include <thread>

using namespace korvane::test;

namespace {

struct HostPress {
  unsigned int keycode = 0;
  unsigned int state = 0;
};

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui.instantiate());
    ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, 48000.0f));
    ui.drain();
    // The host's window takes key presses, as a host's toolkit does.
    XSelectInput(ui.parent().display(), ui.parent().window(), StructureNotifyMask | KeyPressMask);
    ui.parent().pointerTo(ui.parent().width() / 2, ui.parent().height() / 2);
    ui.parent().sync();
  }
  void TearDown() override { ui.cleanup(); }

  // Presses key with the modifier held (NoSymbol: none) and releases both.
  void type(KeySym modifier, KeySym key) {
    if (modifier != NoSymbol) {
      ui.parent().key(modifier, true);
    }
    ui.parent().key(key, true);
    ui.parent().key(key, false);
    if (modifier != NoSymbol) {
      ui.parent().key(modifier, false);
    }
    ui.parent().sync();
  }

  // The next press of keycode the host's window received, within seconds;
  // presses of other keys (the modifiers themselves) are passed over.
  // keycode 0: of any key.
  bool nextPress(unsigned int keycode, HostPress& press, double seconds) {
    XEvent event;
    const bool got = UIHost::waitFor(
        [&] {
          while (XCheckTypedWindowEvent(ui.parent().display(), ui.parent().window(), KeyPress, &event)) {
            if (keycode == 0 || event.xkey.keycode == keycode) {
              return true;
            }
          }
          return false;
        },
        seconds);
    if (got) {
      press.keycode = event.xkey.keycode;
      press.state = event.xkey.state;
    }
    return got;
  }

  UIHost ui;
};

struct HostKey {
  const char* name;
  KeySym modifier;
  unsigned int mask;  // the modifier's bit in the event state
  KeySym key;
};

TEST_F(KeysTest, KeysWithModifiersAndKeysTheViewDoesNotUseReachTheHostsWindow) {
  const HostKey keys[] = {
      {"Ctrl+Q", XK_Control_L, ControlMask, XK_q},   {"Alt+Q", XK_Alt_L, Mod1Mask, XK_q},
      {"Super+Q", XK_Super_L, Mod4Mask, XK_q},       {"Ctrl+Escape", XK_Control_L, ControlMask, XK_Escape},
      {"Alt+Escape", XK_Alt_L, Mod1Mask, XK_Escape}, {"Space", NoSymbol, 0, XK_space},
      {"Shift+Q", XK_Shift_L, ShiftMask, XK_q},      {"F1", NoSymbol, 0, XK_F1},
  };
  Display* display = ui.parent().display();
  for (const HostKey& k : keys) {
    SCOPED_TRACE(k.name);
    type(k.modifier, k.key);
    HostPress press;
    ASSERT_TRUE(nextPress(XKeysymToKeycode(display, k.key), press, 5.0));
    EXPECT_EQ(press.state & (ControlMask | Mod1Mask | Mod4Mask | ShiftMask), k.mask);
  }
  // None of them closed the view.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ui.countWrites(ui.urids().UIOff), 0);
  EXPECT_TRUE(ui.parent().childMapped(ui.widget()));
}

class ClosingKeys : public KeysTest, public ::testing::WithParamInterface<KeySym> {};

TEST_P(ClosingKeys, ABareQOrEscapeClosesTheViewAndStaysWithIt) {
  type(NoSymbol, GetParam());
  EXPECT_TRUE(UIHost::waitFor([&] { return ui.countWrites(ui.urids().UIOff) == 1; }));
  EXPECT_TRUE(UIHost::waitFor([&] { return !ui.parent().childMapped(ui.widget()); }));
  HostPress press;
  EXPECT_FALSE(nextPress(0, press, 0.2)) << "keycode " << press.keycode;
}

INSTANTIATE_TEST_SUITE_P(Keys, ClosingKeys, ::testing::Values(XK_q, XK_Escape),
                         [](const auto& info) { return std::string(info.param == XK_q ? "Q" : "Escape"); });

}  // namespace
