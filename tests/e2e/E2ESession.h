// One end-to-end session: a private display, a private JACK server, the
// two-tone signal and jalv.gtk3 showing the analyser, with the gestures and
// keys a user would make and the screen as the user would see it. Members
// are stopped in the reverse order of their start, whatever the test's
// outcome; a failing test gets jalv's output and the last picture.
#pragma once

#include "JackServer.h"
#include "JalvProcess.h"
#include "ToneClient.h"
#include "WorkDir.h"
#include "XScreen.h"
#include "XvfbServer.h"
#include "support/Picture.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane::test::e2e {

struct SessionOptions {
  int rate = 48000;       // Hz, the JACK server's
  bool refresh60 = true;  // select a 60 Hz mode; else the display reports 0 Hz
};

class E2ESession {
 public:
  /// Starts the display, the JACK server and the signal; throws when one
  /// of them does not come up.
  explicit E2ESession(SessionOptions options = {});
  /// Stops jalv, the signal, the server and the display.
  ~E2ESession();
  E2ESession(const E2ESession&) = delete;
  E2ESession& operator=(const E2ESession&) = delete;

  /// Starts jalv.gtk3 (restoring the state in loadDir, if given), plays the
  /// tones into it and waits for the view; false (with a failure recorded)
  /// when any of that does not happen in time.
  bool open(const std::string& loadDir = {});
  /// Waits for the running jalv to end; its wait status, or nothing.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);

  /// Captures the view until accept holds; false (with a failure recorded
  /// and the picture kept in the build tree as label.ppm) when it never does.
  bool waitForView(const std::function<bool(const Picture&)>& accept, const std::string& label,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));
  /// The view as it was last captured by waitForView.
  const Picture& lastView() const { return last; }

  /// Wheel steps at (x, y) in the view: up for steps > 0, down below 0.
  void scroll(int x, int y, int steps);
  /// Presses and releases X button at (x, y) in the view.
  void click(int x, int y, unsigned button);
  /// Moves the pointer to (x, y) of the view.
  void pointerTo(int x, int y);
  /// Drags with the primary button from (x0, y) to (x1, y), 10 pixels a move.
  void drag(int x0, int x1, int y);
  /// Types keys with the pointer over the view.
  void viewKeys(const std::vector<unsigned long>& keysyms);
  /// Types keys with the pointer over jalv's menu bar (its own window).
  void hostKeys(const std::vector<unsigned long>& keysyms);
  /// Saves the state through jalv's File > Save dialog (Ctrl+S) into the new
  /// folder dir; false (with a failure recorded) when no state.ttl appears.
  bool saveState(const std::string& dir);

  /// The running jalv.
  JalvProcess& host() { return *jalv; }
  /// The view's window.
  WindowId view() const { return viewWindow; }
  /// The test's connection to the display.
  XScreen& screen() { return *x; }
  /// The signal.
  ToneClient& tones() { return *tone; }
  /// The test's folder.
  const WorkDir& folder() const { return dir; }
  /// The session's sample rate, Hz.
  int rate() const { return options.rate; }

 private:
  void report();

  SessionOptions options;
  WorkDir dir;
  std::unique_ptr<XvfbServer> xvfb;
  std::unique_ptr<JackServer> jack;
  std::unique_ptr<ToneClient> tone;
  std::unique_ptr<XScreen> x;
  std::unique_ptr<JalvProcess> jalv;
  std::vector<std::string> earlierLogs;  // the output of jalv runs that have ended
  WindowId viewWindow;
  Picture last;
  int opened;
};

}  // namespace korvane::test::e2e
