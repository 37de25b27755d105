// One Ardour session with the analyser, as a user has it: a private display
// and JACK server, an Ardour session made beforehand by Ardour's own Lua
// tool (a stereo track "Tones" with Korvane inserted one or more times, fed
// by the two-tone client), Ardour 7 started on it, its mixer shown, and each
// analyser's window opened by a double click on the plug-in in the track's
// strip, as a user opens it. Everything is stopped by its process id, in the
// reverse order of its start; a failing test gets Ardour's output and the
// last picture.
#pragma once

#include "ChildProcess.h"
#include "JackServer.h"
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

class ArdourSession {
 public:
  /// The session's sample rate, Hz.
  static constexpr int kRate = 48000;
  /// How the title Ardour gives an analyser's window begins (the track's
  /// name and the plug-in's).
  static const char* const kWindowTitle;

  /// Starts the display, the JACK server and the tones, and makes the
  /// session with instances analysers on the track; throws when any of
  /// that fails.
  explicit ArdourSession(int instances = 1);
  /// Stops Ardour, the tones, the server and the display.
  ~ArdourSession();
  ArdourSession(const ArdourSession&) = delete;
  ArdourSession& operator=(const ArdourSession&) = delete;

  /// Starts Ardour on the session, connects the tones to the track and shows
  /// the mixer; false (with a failure recorded) when it does not come up.
  bool start();
  /// Quits Ardour with Ctrl+Q in its main window; its wait status, or nothing.
  std::optional<int> quit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  /// Quits Ardour with Ctrl+Q, the pointer over analyser n's view; its
  /// wait status, or nothing.
  std::optional<int> quitFromView(int n, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  /// Saves the session with Ctrl+S; false (with a failure recorded) when no
  /// analyser state is written (withState) or the session stays unsaved.
  bool save(bool withState = true);

  /// Opens analyser n's window (0: the first on the track) and waits for its
  /// view; false (with a failure recorded) when it does not appear.
  bool openView(int n);
  /// Closes analyser n's window as a user does, by the same double click;
  /// false (with a failure recorded) when the window stays.
  bool closeView(int n);
  /// Removes analyser n from the track (selected in the strip, then Delete)
  /// while its window is open; false when the window does not go with it.
  bool removePlugin(int n);

  /// Captures analyser n's view until accept holds; false (with a failure
  /// recorded and the picture kept in the build tree as label.ppm) when it never does.
  bool waitForView(int n, const std::function<bool(const Picture&)>& accept, const std::string& label,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));
  /// The view as it was last captured by waitForView.
  const Picture& lastView() const { return last; }

  /// Wheel steps at (x, y) in view n: up for steps > 0, down below 0.
  void scroll(int n, int x, int y, int steps);
  /// Presses and releases X button at (x, y) in view n.
  void click(int n, int x, int y, unsigned button);
  /// Drags with the primary button from (x0, y) to (x1, y) in view n.
  void drag(int n, int x0, int x1, int y);
  /// Types keys with the pointer over view n.
  void viewKeys(int n, const std::vector<unsigned long>& keysyms);

  /// Analyser n's view window (0 when it is not open).
  WindowId view(int n) const;
  /// Analyser n's Ardour window, which holds the view (0 when it is not open).
  WindowId hostWindow(int n) const;
  /// Ardour's resident memory, kB.
  long residentKb() const;
  /// Lines of Ardour's output that report a fault: an error from either
  /// library or from the LV2 UI loader, sanitizer output, an X error, a crash.
  std::vector<std::string> faults() const;
  /// Everything Ardour printed so far (all of its runs).
  std::string log() const;
  /// The session's folder.
  const std::string& sessionFolder() const { return session; }
  /// The running Ardour.
  ChildProcess& process() { return *ardour; }
  /// The test's connection to the display.
  XScreen& screen() { return *x; }
  /// The signal.
  ToneClient& tones() { return *tone; }
  /// The test's folder.
  const WorkDir& folder() const { return dir; }

 private:
  struct Opened {
    WindowId host = 0;
    WindowId view = 0;
    bool reopens = false;  // open when Ardour last quit: it may open it again itself
  };
  Environment environment() const;
  void writeConfiguration() const;
  void makeSession(int instances);
  std::optional<WindowId> mainWindow();
  /// Where the strip shows the track's plug-ins, top to bottom, in screen
  /// coordinates (their middles).
  std::vector<std::pair<int, int>> pluginEntries();
  void doubleClickEntry(int n);
  void mainKeys(const std::vector<unsigned long>& keysyms);
  void report();

  WorkDir dir;
  std::string home;
  std::string session;
  std::unique_ptr<XvfbServer> xvfb;
  std::unique_ptr<JackServer> jack;
  std::unique_ptr<ToneClient> tone;
  std::unique_ptr<XScreen> x;
  std::unique_ptr<ChildProcess> ardour;
  std::vector<std::string> earlierLogs;
  std::vector<Opened> opened;
  Picture last;
  int runs;
};

}  // namespace korvane::test::e2e
