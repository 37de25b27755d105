// The interface's threads under load: audio streaming into port_event on
// the host thread while the view opens and closes, while its Spectrum is
// rebuilt for new sample rates, and while it is closed by a key. Meant for
// ThreadSanitizer, and a plain test of the same orders everywhere else.
#include "ViewProbe.h"
#include "host/Session.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

using namespace korvane::test;

namespace {

// llvmpipe's own threads are not instrumented; one rasteriser thread keeps
// its work on the interface thread, where the sanitizer sees it. Read when
// the driver starts, which comes after this.
const bool kRasterOnOneThread = setenv("LP_NUM_THREADS", "0", 1) == 0;

bool drawn(UIHost& ui) {
  const Picture image = ui.parent().captureChild(ui.widget());
  const Bands b = bandsFor(image.height());
  for (int x = 0; x < image.width(); x += 8) {
    if (isLit(image.at(x, (b.traceTop + b.traceBottom) / 2)) ||
        isLit(image.at(x, (b.traceTop + b.traceBottom) / 2 + 1))) {
      return true;
    }
  }
  return false;
}

// Feeds raw audio to the interface from a thread of its own until stopped,
// never more than a few messages ahead of the host thread.
class Feeder {
 public:
  explicit Feeder(UIHost& ui) : ui(ui) {
    std::vector<float> interleaved(2 * 512);
    for (size_t i = 0; i < interleaved.size(); ++i) {
      interleaved[i] = 0.3f * static_cast<float>(std::sin(0.07 * static_cast<double>(i)));
    }
    message = ui.messages().rawAudio(interleaved);
    worker = std::thread([this] {
      while (!stop) {
        if (this->ui.pendingEvents() < 16) {
          this->ui.portEvent(message);
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    });
  }
  ~Feeder() {
    stop = true;
    worker.join();
  }

 private:
  UIHost& ui;
  std::vector<uint8_t> message;
  std::atomic<bool> stop{false};
  std::thread worker;
};

}  // namespace

TEST(Threads, StreamingWhileTheViewOpensAndCloses) {
  ASSERT_TRUE(kRasterOnOneThread);
  UIHost ui(UIOptions{.width = 400, .height = 300});
  PluginHost dsp(ui.uridMap(), ui.log(), 48000.0);
  Session session(ui, dsp);
  session.startStreaming(256);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("view " + std::to_string(i));
    ASSERT_TRUE(ui.instantiate());
    ASSERT_TRUE(UIHost::waitFor([&] { return drawn(ui); }));
    // A gesture's send from the interface thread while the host thread delivers.
    ui.parent().pointerTo(200, 150);
    ui.parent().click(3);
    const uint64_t frames = session.frames();
    ASSERT_TRUE(UIHost::waitFor([&] { return session.frames() > frames + 9600; }));
    ui.cleanup();
  }
  session.stopStreaming();
  ui.drain();
  EXPECT_EQ(ui.countWrites(ui.urids().UIOn), 6);
  EXPECT_EQ(ui.countWrites(ui.urids().UIOff), 6);
}

// Each new rate replaces the Spectrum while samples keep arriving, and the
// end comes by a key while they still do.
TEST(Threads, RebuildsAndQuitWhileAudioArrives) {
  ASSERT_TRUE(kRasterOnOneThread);
  UIHost ui(UIOptions{.width = 400, .height = 300});
  ASSERT_TRUE(ui.instantiate());
  ui.portEvent(ui.messages().uiState(-180.0f, 0.0f, 24000.0f, false, 48000.0f));
  ASSERT_TRUE(UIHost::waitFor([&] { return drawn(ui); }));
  {
    Feeder feeder(ui);
    int rebuilds = 0;
    for (float rate : {44100.0f, 32000.0f, 48000.0f, 22050.0f}) {
      ui.portEvent(ui.messages().uiState(-150.0f, -10.0f, 0.25f * rate, rate == 32000.0f, rate));
      ++rebuilds;
      ASSERT_TRUE(UIHost::waitFor([&] {
        int n = 0;
        for (const LogLine& line : ui.log().lines()) {
          n += line.text.rfind("KorvaneUI::followSampleRate Spectrum rebuilt", 0) == 0;
        }
        return n == rebuilds;
      })) << ui.log().dump();
    }
    ui.parent().pointerTo(200, 150);
    ui.parent().typeKey(XK_Escape);
    ASSERT_TRUE(UIHost::waitFor([&] { return ui.countWrites(ui.urids().UIOff) == 1; }));
    // Audio and settings go on arriving after the view is gone.
    ui.portEvent(ui.messages().uiState(-100.0f, -20.0f, 8000.0f, false, 96000.0f));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ui.drain();
  ui.cleanup();
  EXPECT_EQ(ui.countWrites(ui.urids().UIOn), 1);
}
