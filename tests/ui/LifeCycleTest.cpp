// The interface's life: many instances in a row leave no thread, file or
// window behind; cleanup never waits for a plug-in that does not answer;
// q, Escape and the close request end the view while the host still holds
// the instance (Shift+Q does not), and what the host does after that is
// harmless.
#include "ViewProbe.h"
#include "host/UIHost.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <string>

using namespace korvane::test;

namespace {

int entries(const char* directory) {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) {
    ++n;
  }
  return n;
}

int threads() { return entries("/proc/self/task"); }
int openFiles() { return entries("/proc/self/fd"); }

// Runs cleanup on another thread and waits at most seconds for it.
bool cleanupReturnsWithin(UIHost& ui, double seconds) {
  auto done = std::async(std::launch::async, [&] { ui.cleanup(); });
  if (done.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready) {
    return true;
  }
  done.wait();  // a hang: let the test fail rather than leave a thread behind
  return false;
}

bool drawn(UIHost& ui) {
  const Picture image = ui.parent().captureChild(ui.widget());
  const Bands b = bandsFor(image.height());
  for (int x = 0; x < image.width(); x += 8) {
    for (int y = b.traceTop; y <= b.traceBottom; ++y) {
      if (isLit(image.at(x, y))) {
        return true;
      }
    }
  }
  return false;
}

std::vector<uint8_t> someAudio(UIHost& ui, uint32_t frames) {
  std::vector<float> interleaved(2 * static_cast<size_t>(frames));
  for (size_t i = 0; i < interleaved.size(); ++i) {
    interleaved[i] = 0.25f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
  }
  return ui.messages().rawAudio(interleaved);
}

}  // namespace

TEST(LifeCycle, HundredInstancesLeaveNothingBehind) {
  UIHost ui;
  // The first instance loads the OpenGL driver, which keeps some of itself.
  ASSERT_TRUE(ui.instantiate());
  ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, 48000.0f));
  ASSERT_TRUE(UIHost::waitFor([&] { return drawn(ui); }));
  ui.cleanup();
  const int baseThreads = threads();
  const int baseFiles = openFiles();

  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE("instance " + std::to_string(i));
    ASSERT_TRUE(ui.instantiate());
    if (i % 2 == 0) {
      // Half of them run: settings, audio, a few frames drawn.
      ui.portEvent(ui.messages().uiState(-120.0f, -10.0f, 12000.0f, i % 4 == 0, 48000.0f));
      ui.portEvent(someAudio(ui, 4800));
      ui.drain();
    }
    ASSERT_TRUE(cleanupReturnsWithin(ui, 10.0));
    ASSERT_TRUE(ui.parent().children().empty());
  }
  EXPECT_EQ(threads(), baseThreads);
  EXPECT_EQ(openFiles(), baseFiles);
  // Every instance asked once, and paired its UIOn with a UIOff.
  EXPECT_EQ(ui.countWrites(ui.urids().UISendState), 101);
  EXPECT_EQ(ui.countWrites(ui.urids().UIOn), 101);
  EXPECT_EQ(ui.countWrites(ui.urids().UIOff), 101);
}

// A plug-in that never answers the request must not hold the host in
// cleanup: the view draws while it waits for its first settings, and
// cleanup waits for no more than the frame in hand.
TEST(LifeCycle, CleanupWithoutAnySettingsReturns) {
  UIHost ui;
  ASSERT_TRUE(ui.instantiate());
  ASSERT_TRUE(UIHost::waitFor([&] { return drawn(ui); }));
  EXPECT_TRUE(cleanupReturnsWithin(ui, 1.0));
}

struct QuitCase {
  const char* name;
  unsigned long keysym;  // 0: the window manager's close request
  bool shift;
  bool quits;
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class Quit : public testing::TestWithParam<QuitCase> {};

TEST_P(Quit, EndsTheViewWhileTheHostHoldsTheInstance) {
  const QuitCase& c = GetParam();
  UIHost ui;
  ASSERT_TRUE(ui.instantiate());
  const XWindow view = ui.widget();
  // What a host polling the idle interface hears: open, until the view is gone.
  const auto* idle =
      static_cast<const LV2UI_Idle_Interface*>(ui.descriptor(0)->extension_data(LV2_UI__idleInterface));
  ASSERT_NE(idle, nullptr);
  const auto closed = [&] { return idle->idle(ui.instance()) != 0; };
  EXPECT_FALSE(closed());
  ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, 48000.0f));
  ASSERT_TRUE(UIHost::waitFor([&] { return drawn(ui); }));
  EXPECT_FALSE(closed());
  ui.parent().pointerTo(400, 300);
  if (c.keysym) {
    ui.parent().typeKey(c.keysym, c.shift);
  } else {
    ui.parent().sendClose(view);
  }

  if (!c.quits) {
    // Events are handled in order: once a later click has been answered,
    // the key has been seen and ignored.
    ui.parent().click(3);
    ASSERT_TRUE(UIHost::waitFor([&] { return ui.countWrites(ui.urids().UIState) == 1; }));
    EXPECT_EQ(ui.countWrites(ui.urids().UIOff), 0);
    EXPECT_TRUE(ui.parent().hasChild(view));
    EXPECT_FALSE(closed());
    EXPECT_TRUE(cleanupReturnsWithin(ui, 10.0));
    EXPECT_EQ(ui.countWrites(ui.urids().UIOff), 1);
    return;
  }

  ASSERT_TRUE(UIHost::waitFor([&] { return ui.countWrites(ui.urids().UIOff) == 1; }));
  // Hidden, but kept until cleanup: the host may still address the window
  // it was handed (an embedding host forwards its key presses there).
  EXPECT_TRUE(UIHost::waitFor([&] { return !ui.parent().childMapped(view); }))
      << "the view's window is still shown";
  EXPECT_TRUE(ui.parent().hasChild(view)) << "the view's window went before cleanup";
  // Once hidden, the idle interface tells the host, and keeps telling it.
  EXPECT_TRUE(UIHost::waitFor(closed));
  EXPECT_TRUE(closed());
  // The host goes on delivering, unaware; nothing of it reaches a view.
  const size_t before = ui.writes().size();
  for (int i = 0; i < 10; ++i) {
    ui.portEvent(someAudio(ui, 2400));
    ui.portEvent(ui.messages().uiState(-100.0f, -20.0f, 8000.0f, true, 44100.0f));
  }
  ui.drain();
  EXPECT_EQ(ui.writes().size(), before);
  EXPECT_TRUE(cleanupReturnsWithin(ui, 1.0));
  EXPECT_FALSE(ui.parent().hasChild(view));
  EXPECT_EQ(ui.countWrites(ui.urids().UIOn), 1);
  EXPECT_EQ(ui.countWrites(ui.urids().UIOff), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Quit,
    testing::Values(QuitCase{"q", XK_q, false, true}, QuitCase{"Escape", XK_Escape, false, true},
                    QuitCase{"ShiftQ", XK_q, true, false}, QuitCase{"CloseRequest", 0, false, true}),
    [](const testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });
