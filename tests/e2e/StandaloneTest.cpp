// korvane end to end, on the tests' own display and JACK server with the
// two-tone client: --connect shows both tones at their columns, a gesture
// changes the view and the next start brings it back, a damaged settings
// file is refused in one line and the defaults shown, no server is one line
// and status 1, and SIGTERM, SIGINT, q, the window's close and the server
// stopping all end the program within 2 s; and the same picture through
// PipeWire's JACK layer.
#include "ChildProcess.h"
#include "GridCheck.h"
#include "JackServer.h"
#include "SessionLog.h"
#include "ToneClient.h"
#include "ViewReading.h"
#include "WindowRequests.h"
#include "WorkDir.h"
#include "XScreen.h"
#include "XvfbServer.h"

#include <X11/keysym.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

using namespace korvane::test;
using namespace korvane::test::e2e;
using testing::IsEmpty;

namespace {

constexpr int kRate = 48000;
constexpr double kLeftHz = 1000.0;
constexpr double kRightHz = 5000.0;
// Both axes end at 24000 Hz, half of kRate. A change of kRate has to reach these two as well,
// since the grid checks get the span and the rate separately.
const Axis kLinear{false, 24000.0};
const Axis kLogarithmic{true, 24000.0};
// The bound on an ending: not a measure of speed, only of "nothing hangs".
constexpr auto kEndBound = std::chrono::seconds(2);

// Both peaks stand at their columns, and nothing of their colour stands far
// above the floor elsewhere.
bool bothTones(const Picture& picture) {
  const ViewReading v(picture);
  const Bands& b = v.bands();
  // On the range 0 to -180 dB, -60 dB lies a third of the way down. Stray colour is looked for
  // above that row only, so what the spectrum shows lower down does not count. The fixed range
  // also means that this predicate fits the default view alone, not one that was scrolled or
  // switched to decades.
  const int below = v.rowOfDb(-60.0, 0.0, -180.0);
  const struct {
    double hz;
    PixelTest colour, near;
  } tones[] = {{kLeftHz, isOrange, nearOrange}, {kRightHz, isAzure, nearAzure}};
  for (const auto& t : tones) {
    // The position is a fraction of the linear axis: 1000 / 24000 is about 0.042 and 5000 / 24000
    // about 0.208. The peak may miss its column by 2 pixels, and the columns closer than 6 pixels
    // to it are left out of the stray count because the tone's own slopes stand there.
    const int x = v.columnAt(t.hz / (0.5 * kRate));
    if (std::abs(v.highestColumn(t.colour, b.spectrumTop, b.spectrumBottom) - x) > 2 ||
        v.count(t.near, 0, x - 6, b.spectrumTop, below) > 0 ||
        v.count(t.near, x + 6, v.width() - 1, b.spectrumTop, below) > 0) {
      return false;
    }
  }
  return true;
}

// Gives each test its own folder, display, JACK server and tone client. The program itself runs
// only once a test calls start(), so a test can first prepare a settings file or take the server
// away.
class Standalone : public testing::Test {
 protected:
  // The tone client needs the server's name and the screen needs the display's, so both depend on
  // members built before them. Initialisation follows the order of the declarations below, not the
  // order of this list.
  Standalone()
      : xvfb(std::make_unique<XvfbServer>(dir.path(), true)),
        jack(std::make_unique<JackServer>(dir.path(), kRate)),
        tones(std::make_unique<ToneClient>(jack->name(), kLeftHz, kRightHz)),
        x(std::make_unique<XScreen>(xvfb->display())) {}

  ~Standalone() override {
    // The report comes first because it reads the log of a program that is still held here. After
    // it, the clients go before what they are connected to: the program, then the screen
    // connection and the tones, then the JACK server. The display and the folder are left to the
    // members' own destruction, which takes the folder last.
    if (testing::Test::HasFailure()) {
      printReport("korvane", earlier, program ? std::optional<std::string>(program->log()) : std::nullopt,
                  last);
    }
    program.reset();
    x.reset();
    tones.reset();
    jack.reset();
  }

  std::string settingsFile() const { return dir.file("config/korvane/settings"); }

  Environment environment() const {
    // A test that has dropped the server still gets a usable environment, only without the
    // variables that lead to a private JACK server.
    Environment env = jack ? jack->clientEnvironment() : Environment{};
    env["DISPLAY"] = xvfb->display();
    env["MESA_SHADER_CACHE_DISABLE"] = "true";
    env["LV2_PATH"] = std::string(KORVANE_BINARY_DIR) + "/lv2";
    // Keeps the settings inside the test's folder, where settingsFile() looks for them. Two starts
    // within one test share them, two tests never do.
    env["XDG_CONFIG_HOME"] = dir.file("config");
    env["WAYLAND_DISPLAY"] = std::nullopt;
    return env;
  }

  // Starts korvane with the tones connected (and these options) and waits
  // for its view.
  bool start(const std::vector<std::string>& options = {}) {
    // The log is copied out before the old process object goes, so that a failing test can still
    // print what the earlier run said.
    if (program) {
      earlier.push_back(program->log());
    }
    program.reset();
    const std::string source = "korvane-tone:";
    std::vector<std::string> argv{
        KORVANE_PROGRAM, "--name", "standalone", "--connect", source + "out_left", source + "out_right"};
    argv.insert(argv.end(), options.begin(), options.end());
    // The counter gives each run its own log file, korvane-1.log, then korvane-2.log, so faults()
    // judges the current run alone.
    program = std::make_unique<ChildProcess>(argv, environment(),
                                             dir.file("korvane-" + std::to_string(++runs) + ".log"));
    std::optional<WindowId> found;
    // The wait also ends when the program dies, which saves the full 30 seconds on a failed start.
    // That is why found is tested again afterwards: the poll succeeding does not yet mean that
    // there is a view.
    if (!pollFor(std::chrono::seconds(30),
                 [&] {
                   found = x->findView();
                   return found.has_value() || !program->running();
                 }) ||
        !found) {
      ADD_FAILURE() << "korvane's view never appeared";
      return false;
    }
    view = *found;
    // The pointer away from the view: no read-out over the spectrum.
    x->pointerTo(x->topLevelOf(view), 1279, 1023);
    return true;
  }

  bool waitForView(const std::function<bool(const Picture&)>& accept, const std::string& label) {
    return waitForPicture(*x, view, accept, label, std::chrono::seconds(30), last);
  }

  // The lines of the log that report a fault.
  std::vector<std::string> faults() const {
    // Takes lines that begin with a name such as KorvaneUI, followed by a double colon or a blank,
    // with or without a severity in front. The start-up notes match too and are then excused, but
    // only where they begin the line: the same note after "warning: " counts as a fault.
    static const std::regex library(R"(^(error: |warning: )?Korvane[A-Za-z]*(::|\s))");
    // The last alternative makes each message of the program's own a fault. Tests that expect such
    // a message therefore read the log directly instead of calling faults().
    static const std::regex other(
        R"(Sanitizer|runtime error:|X Window System error|X Error of failed request|XIO:|BadWindow|Segmentation fault|Aborted|korvane: )");
    return faultLines(program->log(), library, other, NotesAt::lineStart);
  }

  // Declared before everything that writes into it or is started from it, so it is built first and
  // destroyed last.
  WorkDir dir;
  std::unique_ptr<XvfbServer> xvfb;
  std::unique_ptr<JackServer> jack;
  std::unique_ptr<ToneClient> tones;
  std::unique_ptr<XScreen> x;
  std::unique_ptr<ChildProcess> program;
  std::vector<std::string> earlier;
  WindowId view = 0;
  // Holds the latest capture of waitForView(), accepted or not. Tests take further readings from
  // it, and the destructor keeps it when the test failed.
  Picture last;
  int runs = 0;
};

TEST_F(Standalone, ConnectShowsBothTonesAtTheirColumnsAndPassesThemThrough) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(waitForView(bothTones, "both-tones"));
  const ViewReading v(last);
  const Bands& b = v.bands();
  for (const auto& [hz, colour] : {std::pair{kLeftHz, &isOrange}, std::pair{kRightHz, &isAzure}}) {
    // The top of each peak is looked for in the five columns around the tone's own. A level of -20
    // dB on the range 0 to -180 belongs a ninth of the way down, and 3 rows of error are allowed.
    const int column = v.columnAt(hz / (0.5 * kRate));
    EXPECT_NEAR(v.firstRow(colour, column - 2, column + 2, b.spectrumTop, b.spectrumBottom),
                v.rowOfDb(-20.0, 0.0, -180.0), 3)
        << hz << " Hz at -20 dBFS";
  }
  // The outputs carry the inputs: the tone client hears both tones back.
  const std::string ours[4] = {"standalone:in_left", "standalone:in_right", "standalone:out_left",
                               "standalone:out_right"};
  ASSERT_TRUE(tones->connectPorts(ours, std::chrono::seconds(10)));
  // Read after the ports are connected, so that only frames heard from here on count. The wait
  // asks for kRate more of them, one second of sound.
  const long long from = tones->heardFrames();
  EXPECT_TRUE(pollFor(std::chrono::seconds(20), [&] { return tones->heardFrames() >= from + kRate; }));
  // Stopping the program first puts whatever it prints while shutting down into the log that is
  // checked next.
  program->stop(SIGTERM, std::chrono::seconds(5));
  EXPECT_THAT(faults(), IsEmpty());
}

TEST_F(Standalone, TheViewTakesTheWindowsSizeAndFollowsItsResizes) {
  ASSERT_TRUE(start({"--size", "640x360"}));
  const auto fits = [&](int width, int height) {
    // Polled because the window system applies a size some time after it was asked for. A
    // placement that cannot be read counts as not fitting yet, and the poll goes on.
    return pollFor(std::chrono::seconds(10), [&] {
      const auto p = x->placement(view);
      return p && p->width == width && p->height == height;
    });
  };
  EXPECT_TRUE(fits(640, 360));
  ASSERT_TRUE(waitForView(bothTones, "both-tones-640x360"));
  ASSERT_TRUE(resizeWindow(xvfb->display(), x->topLevelOf(view), 1000, 700));
  EXPECT_TRUE(fits(1000, 700));
  EXPECT_TRUE(
      waitForView([](const Picture& p) { return p.width() == 1000 && p.height() == 700 && bothTones(p); },
                  "both-tones-1000x700"));
  program->stop(SIGTERM, std::chrono::seconds(5));
  EXPECT_THAT(faults(), IsEmpty());
}

TEST_F(Standalone, AGestureChangesTheViewAndTheNextStartBringsItBack) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(waitForView(
      [](const Picture& p) { return gridDiffers(p, 0.0, -180.0, kLinear, kRate).empty(); }, "defaults"));
  EXPECT_FALSE(std::filesystem::exists(settingsFile())) << "nothing changed, nothing written";
  // A secondary click switches to the decade axis; the settings are written.
  x->pointerTo(view, 400, 300);
  x->click(3);
  x->pointerTo(x->topLevelOf(view), 1279, 1023);
  ASSERT_TRUE(waitForView(
      [](const Picture& p) { return gridDiffers(p, 0.0, -180.0, kLogarithmic, kRate).empty(); }, "decades"));
  // Waits while the program still runs, which shows that the change is written without the program
  // having to end. A file that does not exist yet reads as empty text and is simply tried again.
  ASSERT_TRUE(pollFor(std::chrono::seconds(10), [&] {
    std::ifstream in(settingsFile());
    std::stringstream text;
    text << in.rdbuf();
    return text.str().find("#ui-log bool true\n") != std::string::npos;
  })) << "the settings file never held the decade axis";
  const auto status = program->stop(SIGTERM, std::chrono::seconds(5));
  EXPECT_EQ(describeStatus(status), "exit 0");

  // Runs with the same config folder as before, so the decade axis can only come from the file the
  // first run wrote.
  ASSERT_TRUE(start());
  EXPECT_TRUE(waitForView(
      [](const Picture& p) { return gridDiffers(p, 0.0, -180.0, kLogarithmic, kRate).empty(); }, "restored"))
      << gridDiffers(last, 0.0, -180.0, kLogarithmic, kRate);
  program->stop(SIGTERM, std::chrono::seconds(5));
  EXPECT_THAT(faults(), IsEmpty());
}

TEST_F(Standalone, ADamagedSettingsFileIsRefusedInOneLineAndTheDefaultsShown) {
  std::filesystem::create_directories(dir.file("config/korvane"));
  const std::string damaged = "korvane-settings 1\nhttps://korvane.org/plugins/Korvane#ui-log bool yes\n";
  std::ofstream(settingsFile()) << damaged;
  ASSERT_TRUE(start());
  ASSERT_TRUE(waitForView(
      [](const Picture& p) { return gridDiffers(p, 0.0, -180.0, kLinear, kRate).empty(); }, "defaults"));
  program->stop(SIGTERM, std::chrono::seconds(5));
  const std::string log = program->log();
  const std::string line = "korvane: the settings file " + settingsFile() +
                           " is damaged (line 2: the value is not a bool); using the defaults\n";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // Finding the message above does not rule out a second one, so the lines that begin with the
  // program's prefix are counted too.
  std::istringstream lines(log);
  int own = 0;
  for (std::string l; std::getline(lines, l);) {
    own += l.rfind("korvane: ", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(own, 1) << "one line of korvane's own:\n" << log;
  // The damaged file stays as it was until the settings change.
  std::ifstream in(settingsFile());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), damaged);
}

TEST_F(Standalone, WithoutAServerItSaysSoInOneLineAndExitsWithOne) {
  // The client goes before its server. With jack empty, environment() then names no private server
  // for the program to reach.
  tones.reset();
  jack.reset();
  const std::string log = dir.file("no-server.log");
  const int code =
      ChildProcess::run({KORVANE_PROGRAM, "--no-connect"}, environment(), log, std::chrono::seconds(20));
  EXPECT_EQ(code, 1);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // Compares the whole output, so one extra line from the program or from a library it loads fails
  // the test.
  EXPECT_EQ(text.str(), "korvane: no JACK server is running (start one, or run korvane through pw-jack)\n");
}

// One way to end the program. The test looks at signal first, then at key, and a row with neither
// asks the window to close.
struct Ending {
  const char* name;
  int signal;  // 0: the way below
  unsigned long key;
  bool close;
};

// GoogleTest finds this overload by the argument's type and prints the name in its messages
// instead of the struct's raw bytes.
void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

// Standalone is already a testing::Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class Ends : public Standalone, public testing::WithParamInterface<Ending> {};

TEST_P(Ends, CleanlyWithinTheBound) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(waitForView(bothTones, "both-tones"));
  const Ending& e = GetParam();
  if (e.signal) {
    kill(program->pid(), e.signal);
  } else if (e.key) {
    x->pointerTo(view, 200, 200);
    x->keys({e.key});
  } else {
    ASSERT_TRUE(askToClose(xvfb->display(), x->topLevelOf(view)));
  }
  // The deadline is taken after the request went out, so the two seconds cover the ending alone
  // and not the start or the wait for the tones.
  const auto status = program->waitUntil(Clock::now() + kEndBound);
  ASSERT_TRUE(status) << "still running after " << kEndBound.count() << " s";
  EXPECT_EQ(describeStatus(*status), "exit 0");
  EXPECT_THAT(faults(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ways, Ends,
                         testing::Values(Ending{"Terminate", SIGTERM, 0, false},
                                         Ending{"Interrupt", SIGINT, 0, false}, Ending{"q", 0, XK_q, false},
                                         Ending{"WindowClose", 0, 0, true}),
                         [](const testing::TestParamInfo<Ending>& info) {
                           // The returned name becomes part of the test's name, so it has to be
                           // unique among the rows and made of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST_F(Standalone, TheServerStoppingEndsItWithOneLineAndStatusOne) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(waitForView(bothTones, "both-tones"));
  // The tone client leaves first, so the program is the one that sees the server disappear. As the
  // next reset returns only when jackd is gone, the bound below starts from that moment.
  tones.reset();
  jack.reset();  // stops jackd and waits for it
  const auto status = program->waitUntil(Clock::now() + kEndBound);
  ASSERT_TRUE(status) << "still running " << kEndBound.count() << " s after the server stopped";
  EXPECT_EQ(describeStatus(*status), "exit 1");
  const std::string log = program->log();
  EXPECT_NE(log.find("korvane: the JACK server went away\n"), std::string::npos) << log;
}

}  // namespace

// PipeWire's JACK layer instead of jackd: a private PipeWire server (no
// session manager: its own dummy driver runs the graph, and pw-jack's
// clients link ports themselves), the tones and korvane both through
// pw-jack. The same picture, and the same clean end.
TEST(StandalonePipeWire, ShowsBothTonesThroughPwJackAndEndsCleanly) {
  // The locals are destroyed in reverse order: korvane and the tones end before the PipeWire
  // server, and the folder with their logs and the socket goes last.
  WorkDir dir;
  XvfbServer xvfb(dir.path(), true);
  XScreen x(xvfb.display());
  const std::string runtime = dir.file("run");
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  Environment env = {{"XDG_RUNTIME_DIR", runtime},
                     {"PIPEWIRE_RUNTIME_DIR", runtime},
                     {"XDG_CONFIG_HOME", dir.file("config")},
                     {"XDG_STATE_HOME", dir.file("state")},
                     {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                     {"JACK_DEFAULT_SERVER", std::nullopt},
                     {"DISPLAY", xvfb.display()},
                     {"MESA_SHADER_CACHE_DISABLE", "true"},
                     {"LV2_PATH", std::string(KORVANE_BINARY_DIR) + "/lv2"},
                     {"WAYLAND_DISPLAY", std::nullopt}};
  ChildProcess pipewire({"pipewire"}, env, dir.file("pipewire.log"));
  // Ends on the socket's appearance or on the server's death, and running() then tells the two
  // apart.
  ASSERT_TRUE(
      pollFor(std::chrono::seconds(20),
              [&] { return std::filesystem::exists(runtime + "/pipewire-0") || !pipewire.running(); }) &&
      pipewire.running())
      << pipewire.log();
  // pw-jack acts on the program it launches, so the tones run as a process of their own here and
  // not as a ToneClient inside the test.
  ChildProcess tones({"pw-jack", KORVANE_TONE_PROGRAM}, env, dir.file("tones.log"));
  // The tones must be playing before korvane starts, because --connect names ports that the tone
  // program provides.
  ASSERT_TRUE(
      pollFor(std::chrono::seconds(20),
              [&] { return tones.log().find("tones playing") != std::string::npos || !tones.running(); }) &&
      tones.running())
      << tones.log();
  ChildProcess program(
      {"pw-jack", KORVANE_PROGRAM, "--connect", "korvane-tone:out_left", "korvane-tone:out_right"}, env,
      dir.file("korvane.log"));
  std::optional<WindowId> view;
  ASSERT_TRUE(pollFor(std::chrono::seconds(30), [&] { return (view = x.findView()).has_value(); }))
      << program.log();
  x.pointerTo(x.topLevelOf(*view), 1279, 1023);
  Picture last;
  const bool seen = pollFor(std::chrono::seconds(30), [&] {
    last = x.capture(*view);
    return !last.empty() && bothTones(last);
  });
  if (!seen) {
    const std::string path = keptPicture("pipewire");
    last.savePpm(path);
    // Not fatal, so the clean end is still checked below even when the picture was wrong.
    ADD_FAILURE() << "the view never showed both tones through pw-jack; its last picture is " << path << "\n"
                  << program.log();
  }
  kill(program.pid(), SIGTERM);
  const auto status = program.waitUntil(Clock::now() + kEndBound);
  ASSERT_TRUE(status) << "still running after " << kEndBound.count() << " s";
  EXPECT_EQ(describeStatus(*status), "exit 0") << program.log();
}
