// Takes a picture of the analyser at work: the plug-in and its interface in
// the test host, a 1 kHz tone on the left and 5 kHz on the right at
// -20 dBFS, played for a few seconds so the waterfall fills, then the
// host's window saved as an image (with imagemagick's import).
//
//   tests/support/with-xvfb.sh --refresh-60 build/tests/host/korvane_screenshot docs/screenshot.png [--log]
//       [--readings]
//
// --log shows the logarithmic frequency axis (a secondary click, as a user
// switches it). --readings switches peak hold on (a middle click), moves the
// tones to 2 kHz and 8 kHz at -30 dBFS for the last second, so the held
// peaks of the first tones stand beside the new ones, and leaves the pointer
// on the 2 kHz peak with its read-out. --tones LEFT RIGHT plays those
// frequencies (Hz) instead of 1 and 5 kHz; --width W makes the host's
// window W pixels wide (800 by default).
#include "host/Session.h"

#include "ui/analysis/BinPositions.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace korvane::test;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s output.png [--log] [--readings]\n", argv[0]);
    return 2;
  }
  const std::string output = argv[1];
  bool logarithmic = false;
  bool readings = false;
  double leftHz = 1000.0;
  double rightHz = 5000.0;
  int width = 800;
  for (int i = 2; i < argc; ++i) {
    logarithmic = logarithmic || std::strcmp(argv[i], "--log") == 0;
    readings = readings || std::strcmp(argv[i], "--readings") == 0;
    if (std::strcmp(argv[i], "--tones") == 0 && i + 2 < argc) {
      leftHz = std::atof(argv[i + 1]);
      rightHz = std::atof(argv[i + 2]);
      i += 2;
    } else if (std::strcmp(argv[i], "--width") == 0 && i + 1 < argc) {
      width = std::atoi(argv[i + 1]);
      i += 1;
    }
  }
  try {
    UIHost ui(UIOptions{.width = width});
    PluginHost dsp(ui.uridMap(), ui.log(), 48000.0);
    Session session(ui, dsp);
    session.setSignal(leftHz, rightHz, 0.1f);
    if (!ui.instantiate()) {
      std::fprintf(stderr, "the interface did not open:\n%s", ui.log().dump().c_str());
      return 1;
    }
    session.startStreaming(256);
    if (logarithmic || readings) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      ui.parent().pointerTo(ui.parent().width() / 2, ui.parent().height() / 2);
    }
    if (logarithmic) {
      ui.parent().click(3);
    }
    if (readings) {
      ui.parent().click(2);
    }
    std::this_thread::sleep_for(std::chrono::seconds(readings ? 3 : 4));
    if (readings) {
      session.setSignal(2000.0, 8000.0, 0.0316f);
      // On the 2 kHz peak (bin 200 of 2401), in the spectrum band's upper half.
      const float x = BinPosition(200, 2401, logarithmic) * static_cast<float>(ui.parent().width());
      ui.parent().pointerTo(static_cast<int>(x), ui.parent().height() / 2 - ui.parent().height() / 12);
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    } else {
      // Out of the picture.
      ui.parent().pointerTo(ui.parent().width() + 10, ui.parent().height() + 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    char window[32];
    std::snprintf(window, sizeof window, "0x%lx", ui.parent().window());
    const std::string command = std::string("import -window ") + window + " '" + output + "'";
    const int status = std::system(command.c_str());
    session.stopStreaming();
    ui.cleanup();
    if (status != 0) {
      std::fprintf(stderr, "import failed: %s\n", command.c_str());
      return 1;
    }
    std::printf("%s\n", output.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
