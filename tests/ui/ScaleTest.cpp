// A view that scales: labels, read-out text and line widths follow the
// host's ui:scaleFactor when it gives one, else the display's Xft.dpi
// (against 96), else stay as designed; a factor of 1 draws exactly the
// picture the view draws without any.
#include "ViewProbe.h"
#include "host/UIHost.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

using namespace korvane::test;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// The view at the defaults (48 kHz, linear axis, no audio), drawn and left
// a few frames, the pointer away from it.
Picture ViewAt(std::optional<float> factor) {
  UIHost ui(UIOptions{.width = kWidth, .height = kHeight, .scaleFactor = factor});
  EXPECT_TRUE(ui.instantiate());
  ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, 48000.0f));
  const Bands b = bandsFor(kHeight);
  EXPECT_TRUE(UIHost::waitFor([&] {
    const Picture image = ui.parent().captureChild(ui.widget());
    return image.height() == kHeight && isLit(image.at(kWidth / 2, b.spectrumTop), 150);
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Picture image = ui.parent().captureChild(ui.widget());
  ui.cleanup();
  return image;
}

// Rows covered by the label of the first dB line below the top edge
// (-24 dB), which stands on its line at the band's left edge: going up
// from the line, the first run of lit rows after the gap.
int LabelHeight(const Picture& image, double scale) {
  const Bands b = bandsFor(image.height());
  const auto isRed = [](const Rgb& p) { return p.r > 120 && p.g < 60 && p.b < 60; };
  int line = -1;
  for (int y = b.spectrumTop + static_cast<int>(std::ceil(3.0 * scale)); y < b.spectrumBottom && line < 0;
       ++y) {
    if (isRed(image.at(kWidth / 2, y))) {
      line = y;
    }
  }
  if (line < 0) {
    return 0;
  }
  const int left = static_cast<int>(std::ceil(2.0 * scale));
  const int right = left + static_cast<int>(18.0 * scale);
  int height = 0;
  for (int y = line - 1; y > b.spectrumTop; --y) {
    bool lit = false;
    for (int x = left; x < right && !lit; ++x) {
      lit = image.at(x, y).max() >= 40;
    }
    if (lit) {
      ++height;
    } else if (height > 0) {
      break;
    }
  }
  return height;
}

// Sets the display's resources (as xrdb does) for the connections opened
// from now on, and clears them again.
class DisplayResources {
 public:
  explicit DisplayResources(const std::string& text) : display(XOpenDisplay(nullptr)) {
    if (display) {
      XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.c_str()), static_cast<int>(text.size()));
      XSync(display, False);
    }
  }
  ~DisplayResources() {
    if (display) {
      XDeleteProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER);
      XSync(display, False);
      XCloseDisplay(display);
    }
  }
  DisplayResources(const DisplayResources&) = delete;
  DisplayResources& operator=(const DisplayResources&) = delete;

 private:
  Display* display;
};

}  // namespace

TEST(Scale, LabelsFollowTheHostsFactorAndOneIsTodaysPicture) {
  const Picture none = ViewAt(std::nullopt);
  const Picture one = ViewAt(1.0f);
  const Picture oneAndAHalf = ViewAt(1.5f);
  const Picture two = ViewAt(2.0f);
  EXPECT_TRUE(one == none) << "a factor of 1 changes the picture";
  const int h1 = LabelHeight(one, 1.0);
  ASSERT_GE(h1, 6);
  // In proportion within a tenth and a pixel: the glyphs' outlines and
  // hinting round to whole pixels (11, 15 and 20 pixels here).
  EXPECT_NEAR(LabelHeight(oneAndAHalf, 1.5), 1.5 * h1, 0.15 * h1 + 1.0);
  EXPECT_NEAR(LabelHeight(two, 2.0), 2.0 * h1, 0.2 * h1 + 1.0);  // a tenth of 2 h1, and a pixel
  std::printf("label heights: %d, %d, %d pixels at 1, 1.5, 2\n", h1, LabelHeight(oneAndAHalf, 1.5),
              LabelHeight(two, 2.0));
  EXPECT_FALSE(two == none);
}

// Without a factor from the host the display's resolution decides; a
// factor from the host wins over it; a factor that is no usable number
// is refused and the display's is taken.
TEST(Scale, TheDisplaysResolutionWhenTheHostGivesNone) {
  const Picture oneAndAHalf = ViewAt(1.5f);
  const Picture one = ViewAt(std::nullopt);
  DisplayResources resources("Xft.antialias:\t1\nXft.dpi:\t144\n");
  EXPECT_TRUE(ViewAt(std::nullopt) == oneAndAHalf) << "Xft.dpi 144 is not drawn at 1.5";
  EXPECT_TRUE(ViewAt(1.0f) == one) << "the host's factor does not win";
  for (const float bad : {0.0f, -2.0f, NAN, 100.0f}) {
    EXPECT_TRUE(ViewAt(bad) == oneAndAHalf) << "the host's factor " << bad << " was taken";
  }
}
