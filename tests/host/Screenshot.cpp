// Takes a picture of the analyser at work: the plug-in and its interface in
// the test host, a 1 kHz tone on the left and 5 kHz on the right at
// -20 dBFS, played for a few seconds so the waterfall fills, then the
// host's window saved as an image (with imagemagick's import).
//
//   tests/support/with-xvfb.sh --refresh-60 build/tests/host/korvane_screenshot docs/screenshot.png [--log]
//
// --log shows the logarithmic frequency axis (a secondary click, as a user
// switches it).
#include "host/Session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace korvane::test;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s output.png [--log]\n", argv[0]);
    return 2;
  }
  const std::string output = argv[1];
  const bool logarithmic = argc > 2 && std::strcmp(argv[2], "--log") == 0;
  try {
    UIHost ui;
    PluginHost dsp(ui.uridMap(), ui.log(), 48000.0);
    Session session(ui, dsp);
    if (!ui.instantiate()) {
      std::fprintf(stderr, "the interface did not open:\n%s", ui.log().dump().c_str());
      return 1;
    }
    session.startStreaming(256);
    if (logarithmic) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      ui.parent().pointerTo(400, 300);
      ui.parent().click(3);
    }
    std::this_thread::sleep_for(std::chrono::seconds(4));
    // Out of the picture.
    ui.parent().pointerTo(ui.parent().width() + 10, ui.parent().height() + 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
