// Opens the analyser in the test host on whatever display and OpenGL the
// environment gives, as a host would, and tells what came of it: the
// environment tests run it in a process of its own for each Mesa setting
// and X server, since Mesa reads its settings once per process.
//
//   korvane_open_probe picture.ppm
//
// Prints "live=1" or "live=0" and the number of UIOn messages the
// interface sent, then the interface's log. With a view, plays
// the two tones through the plug-in in a fixed order of blocks, each taken
// in by the view before the next (so two runs feed the view alike), and
// saves the view as a PPM picture. Exits 0 whenever the host survives.
#include "host/Session.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

using namespace korvane::test;

namespace {

// One analysis hop of 1600 frames a step, the view given time to draw it;
// enough steps to fill the waterfall band with the steady tones. The view's
// queue holds three moments, so a view that falls behind by two steps on a
// busy machine still takes every moment in: one skipped would start the low
// end's longer windows on a stream with a gap, and the two runs would differ.
constexpr int kSteps = 330;
constexpr int kCyclesPerStep = 10;
constexpr uint32_t kFramesPerCycle = 160;
constexpr auto kStepPause = std::chrono::milliseconds(20);

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s picture.ppm\n", argv[0]);
    return 2;
  }
  try {
    UIHost ui(UIOptions{.width = 400, .height = 300});
    PluginHost dsp(ui.uridMap(), ui.log(), 48000.0);
    Session session(ui, dsp);
    const bool live = ui.instantiate();
    std::printf("live=%d uion=%d\n", live ? 1 : 0, ui.countWrites(ui.urids().UIOn));
    if (live) {
      for (int step = 0; step < kSteps; ++step) {
        session.cycles(kCyclesPerStep, kFramesPerCycle);
        std::this_thread::sleep_for(kStepPause);
      }
      // The last frames drawn, and the scroll settled.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const Picture picture = ui.parent().captureChild(ui.widget());
      if (picture.empty() || !picture.savePpm(argv[1])) {
        std::printf("no picture\n");
      }
      ui.cleanup();
    }
    std::printf("%s", ui.log().dump().c_str());
    std::fflush(stdout);
    return 0;
  } catch (const std::exception& e) {
    std::printf("probe: %s\n", e.what());
    return 1;
  }
}
