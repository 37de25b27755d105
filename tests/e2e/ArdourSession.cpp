#include "ArdourSession.h"

#include "SessionLog.h"

#include "common/KorvaneURI.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace korvane::test::e2e {

const char* const ArdourSession::kWindowTitle = "Tones: Korvane";

namespace {

// The session's and the track's names, as Ardour shows them.
const char* const kSessionName = "korvane";

// The processor entries of a plug-in in Ardour's mixer strip: a dark red
// box, greyer when selected (the fader's is blue, the track's name button
// a light pink).
bool isPluginRed(Rgb p) {
  return p.r >= 0x50 && p.r <= 0xA0 && p.r - p.g >= 0x20 && p.r - p.b >= 0x20 && std::abs(p.g - p.b) <= 0x10;
}

// The newest analyser state file under the session folder, and its time.
std::optional<std::filesystem::file_time_type> newestState(const std::string& folder) {
  std::optional<std::filesystem::file_time_type> newest;
  std::error_code error;
  for (auto i = std::filesystem::recursive_directory_iterator(folder, error);
       i != std::filesystem::recursive_directory_iterator(); i.increment(error)) {
    if (error) {
      break;
    }
    if (i->path().filename() == "state.ttl") {
      const auto when = std::filesystem::last_write_time(i->path(), error);
      if (!error && (!newest || when > *newest)) {
        newest = when;
      }
    }
  }
  return newest;
}

}  // namespace

ArdourSession::ArdourSession(int instances) : runs(0) {
  home = dir.file("home");
  session = dir.file(kSessionName);
  xvfb = std::make_unique<XvfbServer>(dir.path(), true);
  jack = std::make_unique<JackServer>(dir.path(), kRate);
  tone = std::make_unique<ToneClient>(jack->name());
  x = std::make_unique<XScreen>(xvfb->display());
  writeConfiguration();
  makeSession(instances);
  opened.resize(instances);
}

ArdourSession::~ArdourSession() {
  if (testing::Test::HasFailure()) {
    report();
  }
  if (ardour) {
    ardour->stop(SIGTERM, std::chrono::seconds(10));
  }
  ardour.reset();
  x.reset();
  tone.reset();
  jack.reset();
  xvfb.reset();
}

Environment ArdourSession::environment() const {
  Environment env = jack->clientEnvironment();
  env["DISPLAY"] = xvfb->display();
  env["MESA_SHADER_CACHE_DISABLE"] = "true";
  // The build tree's bundle, alone in its folder, and the system's plug-ins.
  env["LV2_PATH"] = std::filesystem::path(KORVANE_BUNDLE_DIR).parent_path().string() + ":/usr/lib/lv2";
  // Ardour's configuration, caches and recent sessions stay in the test's folder.
  env["HOME"] = home;
  env["XDG_CONFIG_HOME"] = home + "/.config";
  env["XDG_DATA_HOME"] = home + "/.local/share";
  env["XDG_CACHE_HOME"] = home + "/.cache";
  env["GSETTINGS_BACKEND"] = "memory";
  env["NO_AT_BRIDGE"] = "1";
  env["WAYLAND_DISPLAY"] = std::nullopt;
  return env;
}

void ArdourSession::writeConfiguration() const {
  const std::string config = home + "/.config/ardour7";
  std::filesystem::create_directories(config);
  std::filesystem::create_directories(home + "/.local/share");
  // Ardour has been run before: no first-run assistant.
  std::ofstream(config + "/.a7").flush();
  // The engine: JACK, started at once on the server that is already running;
  // JACK's transport the one the session follows (when its external sync is
  // on), so the transport Ardour starts and stops is JACK's.
  std::ofstream(config + "/config") << R"(<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="JACK" driver="" device="" input-device="" output-device="" sample-rate="48000" buffer-size="256" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
  <TransportMasters current="JACK Transport">
    <TransportMaster name="JACK Transport" type="JACK" removeable="0" sclock_synced="0" collect="1"/>
  </TransportMasters>
</Ardour>
)";
}

void ArdourSession::makeSession(int instances) {
  // The track's input monitored whatever the transport does, so the
  // plug-ins hear the tones with the transport stopped. The session follows
  // the external transport (JACK's), so a test sees from its own client
  // whether Ardour's transport rolls.
  std::ostringstream lua;
  lua << "AudioEngine:set_backend(\"JACK\", \"\", \"\")\n"
      << "local s = create_session(\"" << session << "\", \"" << kSessionName << "\", " << kRate << ")\n"
      << "assert(s, \"no session\")\n"
      << "s:cfg():set_external_sync(true)\n"
      << "local tracks = s:new_audio_track(2, 2, nil, 1, \"Tones\", ARDOUR.PresentationInfo.max_order,"
      << " ARDOUR.TrackMode.Normal, true)\n"
      << "local t = tracks:front()\n"
      << "t:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput,"
      << " PBD.GroupControlDisposition.NoGroup)\n"
      // The engine applies the choice in a later cycle; the state saved
      // before that would not hold it.
      << "for _ = 1, 250 do\n"
      << "  if t:monitoring_control():get_value() == ARDOUR.MonitorChoice.MonitorInput then break end\n"
      << "  ARDOUR.LuaAPI.usleep(20000)\n"
      << "end\n"
      << "assert(t:monitoring_control():get_value() == ARDOUR.MonitorChoice.MonitorInput, \"not "
         "monitoring\")\n"
      << "for i = 1, " << instances << " do\n"
      << "  local p = ARDOUR.LuaAPI.new_plugin(s, \"" << KORVANE_URI << "\", ARDOUR.PluginType.LV2, \"\")\n"
      << "  assert(not p:isnil(), \"no plug-in\")\n"
      << "  assert(t:add_processor_by_index(p, i - 1, nil, true) == 0, \"not inserted\")\n"
      << "end\n"
      << "s:save_state(\"\", false, false, false, false, false)\n"
      << "close_session()\n"
      << "print(\"session made\")\n";
  const std::string script = dir.file("make-session.lua");
  std::ofstream(script) << lua.str();
  const std::string logPath = dir.file("ardour7-lua.log");
  const int rc =
      ChildProcess::run({"ardour7-lua", script}, environment(), logPath, std::chrono::seconds(120));
  std::ifstream in(logPath);
  std::stringstream text;
  text << in.rdbuf();
  if (rc != 0 || text.str().find("session made") == std::string::npos ||
      !std::filesystem::exists(session + "/" + kSessionName + ".ardour")) {
    throw std::runtime_error("ardour7-lua made no session (exit " + std::to_string(rc) + "):\n" + text.str());
  }
}

bool ArdourSession::start() {
  if (ardour) {
    earlierLogs.push_back(ardour->log());
  }
  ardour.reset();
  for (Opened& o : opened) {
    o = Opened{0, 0, o.view != 0};
  }
  ardour = std::make_unique<ChildProcess>(std::vector<std::string>{"ardour", "-n", session}, environment(),
                                          dir.file("ardour-" + std::to_string(++runs) + ".log"));
  if (!pollFor(std::chrono::seconds(90), [&] { return mainWindow().has_value() || !ardour->running(); }) ||
      !ardour->running()) {
    ADD_FAILURE() << "Ardour's main window never appeared";
    return false;
  }
  const std::string ports[4] = {"ardour:Tones/audio_in 1", "ardour:Tones/audio_in 2",
                                "ardour:Tones/audio_out 1", "ardour:Tones/audio_out 2"};
  if (!tone->connectPorts(ports, std::chrono::seconds(60))) {
    ADD_FAILURE() << "Ardour's track never took the tones";
    return false;
  }
  // The mixer, where the track's strip lists its plug-ins: Ardour shows it
  // again if it was shown when the session was saved, else Alt+M brings it
  // (and would take it away again).
  const auto stripShown = [&] { return pluginEntries().size() >= opened.size(); };
  bool shown = pollFor(std::chrono::seconds(3), stripShown);
  for (int attempt = 0; attempt < 2 && !shown; ++attempt) {
    mainKeys({XK_Alt_L, XK_m});
    shown = pollFor(std::chrono::seconds(10), stripShown);
  }
  if (!shown) {
    const std::string path = keptPicture("mixer");
    x->captureScreen().savePpm(path);
    ADD_FAILURE() << "the mixer strip never showed the analysers; the screen is kept in " << path;
    return false;
  }
  return true;
}

std::optional<WindowId> ArdourSession::mainWindow() {
  const std::string title = std::string(kSessionName) + " - Ardour";
  for (const auto& [w, name] : x->topLevels()) {
    // A session with unsaved changes has a star in front.
    if (name == title || name == "*" + title) {
      return w;
    }
  }
  return std::nullopt;
}

std::vector<std::pair<int, int>> ArdourSession::pluginEntries() {
  // The strip sits in the left part of the mixer; the analysers' windows
  // are kept right of it.
  const Picture screen = x->captureScreen();
  const int right = std::min(screen.width(), 640);
  std::vector<std::pair<int, int>> entries;
  int runTop = -1;
  long sumX = 0;
  long count = 0;
  for (int y = 60; y < std::min(screen.height(), 700); ++y) {
    long rowSum = 0;
    int rowCount = 0;
    for (int px = 0; px < right; ++px) {
      if (isPluginRed(screen.at(px, y))) {
        rowSum += px;
        ++rowCount;
      }
    }
    if (rowCount >= 50) {
      if (runTop < 0) {
        runTop = y;
        sumX = 0;
        count = 0;
      }
      sumX += rowSum;
      count += rowCount;
    } else if (runTop >= 0) {
      if (y - runTop >= 8) {
        entries.emplace_back(static_cast<int>(sumX / count), (runTop + y) / 2);
      }
      runTop = -1;
    }
  }
  return entries;
}

void ArdourSession::doubleClickEntry(int n) {
  const auto entries = pluginEntries();
  const auto main = mainWindow();
  if (!main || n >= static_cast<int>(entries.size())) {
    return;
  }
  // The pointer rests elsewhere between clicks: an entry's tooltip would
  // cover the entry below it.
  x->pointerTo(*main, entries[n].first, entries[n].second);
  x->click(1);
  x->click(1);
  x->pointerTo(*main, 100, 650);
  nap(std::chrono::milliseconds(300));
}

void ArdourSession::mainKeys(const std::vector<unsigned long>& keysyms) {
  // Without a window manager keys go to the window under the pointer: the
  // main window, below its toolbars, left of the analysers' windows.
  if (const auto main = mainWindow()) {
    x->pointerTo(*main, 100, 650);
    x->keys(keysyms);
  }
}

bool ArdourSession::openView(int n) {
  // A window just moved off the strip leaves it to be drawn again.
  std::vector<std::pair<int, int>> entries;
  pollFor(std::chrono::seconds(10), [&] {
    entries = pluginEntries();
    return n < static_cast<int>(entries.size());
  });
  if (n >= static_cast<int>(entries.size())) {
    const std::string path = keptPicture("strip");
    x->captureScreen().savePpm(path);
    ADD_FAILURE() << "the strip shows " << entries.size() << " analysers, not " << n + 1
                  << "; the screen is kept in " << path;
    return false;
  }
  const auto taken = [&](WindowId w) {
    for (int i = 0; i < static_cast<int>(opened.size()); ++i) {
      if (i != n && opened[i].host == w) {
        return true;
      }
    }
    return false;
  };
  Opened o;
  const auto find = [&] {
    for (const auto& [w, title] : x->topLevels()) {
      if (title.rfind(kWindowTitle, 0) == 0 && !taken(w)) {
        o.host = w;
      }
    }
    if (o.host) {
      for (WindowId v : x->findViews()) {
        if (x->topLevelOf(v) == o.host) {
          o.view = v;
        }
      }
    }
    return o.view != 0;
  };
  // A window that was open when the session was saved, Ardour opens again
  // by itself, as late as its session loads on a busy machine; a click
  // would then close it again.
  const auto byItself = opened[n].reopens ? std::chrono::seconds(20) : std::chrono::seconds(1);
  if (!pollFor(byItself, find)) {
    o = Opened{};
    doubleClickEntry(n);
  }
  bool shown = pollFor(std::chrono::seconds(15), [&] { return find() || !ardour->running(); });
  if (!o.host && ardour->running()) {
    // Two clicks that came too far apart for a double click select the
    // entry only: the user clicks again.
    doubleClickEntry(n);
    shown = pollFor(std::chrono::seconds(15), [&] { return find() || !ardour->running(); });
  }
  if (!shown || !o.view) {
    const std::string path = keptPicture("no-view");
    x->captureScreen().savePpm(path);
    ADD_FAILURE() << "analyser " << n << "'s view never appeared; the screen is kept in " << path;
    return false;
  }
  // Out of the strip's way, each in a place of its own.
  const int placeX = 660;
  const int placeY = 20 + 480 * n;
  x->move(o.host, placeX, placeY);
  pollFor(std::chrono::seconds(5), [&] {
    const auto p = x->placement(o.host);
    return p && p->x == placeX && p->y == placeY;
  });
  opened[n] = o;
  return true;
}

bool ArdourSession::closeView(int n) {
  const Opened o = opened[n];
  const auto closed = [&] {
    const auto views = x->findViews();
    const auto tops = x->topLevels();
    const bool hostShown =
        std::any_of(tops.begin(), tops.end(), [&](const auto& t) { return t.first == o.host; });
    return !hostShown && std::find(views.begin(), views.end(), o.view) == views.end();
  };
  doubleClickEntry(n);
  bool gone = pollFor(std::chrono::seconds(5), closed);
  if (!gone) {
    // Two clicks that came too far apart for a double click select the
    // entry only: the user clicks again.
    doubleClickEntry(n);
    gone = pollFor(std::chrono::seconds(20), closed);
  }
  if (!gone) {
    ADD_FAILURE() << "analyser " << n << "'s window did not close";
    return false;
  }
  opened[n] = Opened{};
  return true;
}

bool ArdourSession::removePlugin(int n) {
  const Opened o = opened[n];
  std::vector<std::pair<int, int>> entries;
  pollFor(std::chrono::seconds(10), [&] {
    entries = pluginEntries();
    return n < static_cast<int>(entries.size());
  });
  const auto main = mainWindow();
  if (!main || n >= static_cast<int>(entries.size())) {
    ADD_FAILURE() << "the strip does not show analyser " << n;
    return false;
  }
  // Selected with a click, removed with Delete, the pointer still over it.
  x->pointerTo(*main, entries[n].first, entries[n].second);
  x->click(1);
  x->keys({XK_Delete});
  x->pointerTo(*main, 100, 650);
  const bool gone = pollFor(std::chrono::seconds(20), [&] {
    const auto views = x->findViews();
    return pluginEntries().size() + 1 == entries.size() &&
           std::find(views.begin(), views.end(), o.view) == views.end();
  });
  if (!gone) {
    ADD_FAILURE() << "analyser " << n << " was not removed with its view";
    return false;
  }
  opened.erase(opened.begin() + n);
  return true;
}

bool ArdourSession::save(bool withState) {
  const auto before = newestState(session);
  mainKeys({XK_Control_L, XK_s});
  const std::string clean = std::string(kSessionName) + " - Ardour";
  const bool saved = pollFor(std::chrono::seconds(20), [&] {
    if (!withState) {
      const auto tops = x->topLevels();
      return std::any_of(tops.begin(), tops.end(), [&](const auto& t) { return t.second == clean; });
    }
    const auto now = newestState(session);
    return now && (!before || *now > *before);
  });
  if (!saved) {
    ADD_FAILURE() << "Ardour saved no analyser state under " << session;
  }
  return saved;
}

std::optional<int> ArdourSession::quit(std::chrono::milliseconds timeout) {
  mainKeys({XK_Control_L, XK_q});
  return ardour->waitUntil(Clock::now() + timeout);
}

std::optional<int> ArdourSession::quitFromView(int n, std::chrono::milliseconds timeout) {
  viewKeys(n, {XK_Control_L, XK_q});
  return ardour->waitUntil(Clock::now() + timeout);
}

bool ArdourSession::waitForView(int n, const std::function<bool(const Picture&)>& accept,
                                const std::string& label, std::chrono::milliseconds timeout) {
  const bool seen = pollFor(timeout, [&] {
    last = x->capture(opened[n].view);
    return !last.empty() && accept(last);
  });
  if (!seen) {
    const std::string path = keptPicture(label);
    last.savePpm(path);
    const std::string screen = keptPicture(label + "-screen");
    x->captureScreen().savePpm(screen);
    ADD_FAILURE() << "view " << n << " never showed " << label << "; its last picture is " << path
                  << ", the screen " << screen;
  }
  return seen;
}

void ArdourSession::scroll(int n, int px, int py, int steps) {
  x->pointerTo(opened[n].view, px, py);
  const unsigned wheel = steps > 0 ? 4 : 5;
  for (int i = 0; i < std::abs(steps); ++i) {
    x->click(wheel);
  }
}

void ArdourSession::click(int n, int px, int py, unsigned button) {
  x->pointerTo(opened[n].view, px, py);
  x->click(button);
}

void ArdourSession::drag(int n, int x0, int x1, int py) {
  x->pointerTo(opened[n].view, x0, py);
  x->button(1, true);
  const int step = x1 > x0 ? 10 : -10;
  for (int px = x0 + step; (step > 0) ? px < x1 : px > x1; px += step) {
    x->pointerTo(opened[n].view, px, py);
  }
  x->pointerTo(opened[n].view, x1, py);
  x->button(1, false);
}

void ArdourSession::viewKeys(int n, const std::vector<unsigned long>& keysyms) {
  x->pointerTo(opened[n].view, 200, 200);
  x->keys(keysyms);
}

WindowId ArdourSession::view(int n) const { return opened[n].view; }

WindowId ArdourSession::hostWindow(int n) const { return opened[n].host; }

long ArdourSession::residentKb() const {
  std::ifstream status("/proc/" + std::to_string(ardour->pid()) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

std::string ArdourSession::log() const {
  std::string all;
  for (const std::string& earlier : earlierLogs) {
    all += earlier;
  }
  return all + (ardour ? ardour->log() : std::string());
}

std::vector<std::string> ArdourSession::faults() const {
  static const std::regex library(R"((^|\s|: )Korvane[A-Za-z]*(::|\s))");
  static const std::regex other(
      R"(suil error|\[ERROR\]|Sanitizer|runtime error:|buffer overflow|X Window System error|X Error of failed request|XIO:|BadWindow|BadDrawable|Segmentation fault|Aborted|terminate called)");
  // In Ardour's output our lines may follow a prefix of its own.
  return faultLines(ardour ? ardour->log() : std::string(), library, other, NotesAt::anywhere);
}

void ArdourSession::report() {
  printReport("Ardour", earlierLogs, ardour ? std::optional<std::string>(ardour->log()) : std::nullopt, last);
}

}  // namespace korvane::test::e2e
