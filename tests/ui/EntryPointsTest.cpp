// The interface library as a host first meets it: its one export, the
// descriptor, instantiation with and without each feature, and the exact
// lines it writes on the way.
#include "common/KorvaneURI.h"
#include "host/UIHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lv2/log/log.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using korvane::test::LogLine;
using korvane::test::UIHost;
using korvane::test::UIOptions;

namespace {

// Runs command through the shell and collects its standard output. Lines longer than the buffer
// arrive in pieces and are joined again by the appends. The exit status is dropped and a pipe that
// can't be opened gives an empty string, so a caller notices failure only by the text.
std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    return output;
  }
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    output += buffer;
  }
  pclose(pipe);
  return output;
}

}  // namespace

// awk keeps the last field of each nm line, the symbol's name. The comparison covers the whole
// output, so a second exported symbol fails it, and so does an empty result from a command that
// didn't run.
TEST(Exports, OnlyTheDescriptor) {
  const std::string module = std::string(KORVANE_BUNDLE_DIR) + "/korvane_ui.so";
  const std::string symbols = run("nm -D --defined-only '" + module + "' | awk '{ print $NF }'");
  EXPECT_EQ(symbols, "lv2ui_descriptor\n");
}

TEST(Descriptor, IndexZeroIsTheInterface) {
  UIHost ui;
  const LV2UI_Descriptor* descriptor = ui.descriptor(0);
  ASSERT_NE(descriptor, nullptr);
  EXPECT_STREQ(descriptor->URI, KORVANE_URI "#ui");
  EXPECT_NE(descriptor->instantiate, nullptr);
  EXPECT_NE(descriptor->cleanup, nullptr);
  EXPECT_NE(descriptor->port_event, nullptr);
  EXPECT_NE(descriptor->extension_data, nullptr);
  // A host enumerates descriptors by counting up until it gets null, so index 1 has to end the
  // list; the large values check that no other index slips through.
  for (uint32_t index : {1u, 2u, 255u, 0xFFFFFFFFu}) {
    EXPECT_EQ(ui.descriptor(index), nullptr) << "index " << index;
  }
}

TEST(Descriptor, OffersTheIdleInterfaceAlone) {
  UIHost ui;
  const LV2UI_Descriptor* descriptor = ui.descriptor(0);
  ASSERT_NE(descriptor, nullptr);
  const auto* idle =
      static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
  ASSERT_NE(idle, nullptr);
  EXPECT_NE(idle->idle, nullptr);
  // A host that polls before it has an instance gets "open", not a crash.
  EXPECT_EQ(idle->idle(nullptr), 0);
  // Besides other interfaces' URIs, the list holds near misses: the idle URI with a slash added,
  // an empty text and null. The cast gives null the same type as the literals, without which the
  // list's element type could not be deduced.
  for (const char* uri :
       {LV2_UI__showInterface, LV2_UI__resize, LV2_UI__portMap, "http://lv2plug.in/ns/ext/options#interface",
        LV2_UI__idleInterface "/", "", "not a uri", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(descriptor->extension_data(uri), nullptr) << (uri ? uri : "(null)");
  }
}

// The URIs include the plug-in's own with something appended, so a match on the beginning alone
// would be caught. Output is captured afresh for each URI, which ties a stray line to the one that
// caused it.
TEST(Instantiate, RefusesAnotherPluginSilently) {
  UIHost ui;
  for (const char* uri : {"https://example.org/plugins/Other", KORVANE_URI "#ui", KORVANE_URI "/",
                          "https://korvane.org/plugins/korvane", ""}) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ui.instantiate(uri)) << uri;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << uri;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << uri;
  }
  // One host served all five attempts, so these checks cover them together.
  EXPECT_TRUE(ui.log().lines().empty()) << ui.log().dump();
  EXPECT_TRUE(ui.writes().empty());
  EXPECT_TRUE(ui.parent().children().empty());
}

// One missing feature combination and exactly what the host sees of it.
struct MissingFeature {
  // Also becomes the end of the generated test's name, so it may hold only letters, digits and
  // underscores.
  const char* name;
  bool withMap;
  bool withParent;
  bool withLog;
  std::string out;     // standard output
  std::string err;     // standard error
  // Empty means that the log must receive no line at all.
  std::string logged;  // the error line through the log feature
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const MissingFeature& c, std::ostream* os) { *os << c.name; }

class InstantiateWithout : public testing::TestWithParam<MissingFeature> {};

TEST_P(InstantiateWithout, ReportsAndYieldsNull) {
  const MissingFeature& c = GetParam();
  UIOptions options;
  options.withMap = c.withMap;
  options.withParent = c.withParent;
  options.withLog = c.withLog;
  // Built before the capture starts, so that only what instantiate prints is compared.
  UIHost ui(options);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ui.instantiate());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  const std::vector<LogLine> lines = ui.log().lines();
  if (c.logged.empty()) {
    EXPECT_TRUE(lines.empty()) << ui.log().dump();
  } else {
    ASSERT_EQ(lines.size(), 1u) << ui.log().dump();
    EXPECT_EQ(lines[0].level, LV2_LOG__Error);
    EXPECT_EQ(lines[0].text, c.logged);
  }
  // Nothing was started: no request to the plug-in, no window.
  EXPECT_TRUE(ui.writes().empty());
  EXPECT_TRUE(ui.parent().children().empty());
}

// These texts are compared character for character, so a change of wording in the interface has to
// be repeated here.
const std::string kMapLine = "Missing feature <" LV2_URID__map ">\n";
const std::string kParentLine = "Missing feature <" LV2_UI__parent ">\n";
const std::string kAllocLine = "KorvaneUI instantiate error allocating KorvaneUI.\n";
const std::string kInstanceError = "KorvaneUI instanitate error allocaing KorvaneUI.\n";

// Without the map the result is the same whether or not the log feature is offered: three lines on
// standard output and nothing logged. With the map but no parent, the missing feature still goes
// to standard output, while the closing error goes to the log if there is one and to standard
// error otherwise.
INSTANTIATE_TEST_SUITE_P(
    Features, InstantiateWithout,
    testing::Values(MissingFeature{"Map", false, true, true, kMapLine + kAllocLine + kMapLine, "", ""},
                    MissingFeature{"MapAndLog", false, true, false, kMapLine + kAllocLine + kMapLine, "", ""},
                    MissingFeature{"MapAndParent", false, false, true, kMapLine + kAllocLine + kMapLine, "",
                                   ""},
                    MissingFeature{"Parent", true, false, true, kParentLine, "", kInstanceError},
                    MissingFeature{"ParentAndLog", true, false, false, kParentLine, kInstanceError, ""}),
    [](const testing::TestParamInfo<MissingFeature>& info) { return std::string(info.param.name); });

TEST(Instantiate, LogsTheStartInOrder) {
  UIHost ui;
  ASSERT_TRUE(ui.instantiate());
  const std::vector<LogLine> lines = ui.log().lines();
  // Asserted, since the checks below index the lines directly.
  ASSERT_EQ(lines.size(), 4u) << ui.log().dump();
  EXPECT_EQ(lines[0].level, LV2_LOG__Note);
  EXPECT_EQ(lines[0].text, "KorvaneUI::KorvaneUI logger initialized.\n");
  EXPECT_EQ(lines[1].level, LV2_LOG__Note);
  // MatchesRegex has to match the whole line, so the major version must be 3 or 4 and a renderer
  // must be named.
  EXPECT_THAT(lines[1].text,
              testing::MatchesRegex("KorvaneUI::setupGL OpenGL [34]\\.[0-9].*, renderer .+\\.\n"));
  // The 4.6 context where Mesa announces it, whatever else it offers.
  if (const char* forced = std::getenv("MESA_GL_VERSION_OVERRIDE")) {
    EXPECT_THAT(lines[1].text, testing::StartsWith(std::string("KorvaneUI::setupGL OpenGL ") + forced));
  }
  EXPECT_EQ(lines[2].level, LV2_LOG__Note);
  EXPECT_EQ(lines[2].text, "KorvaneUI frame_rate=60.000000\n");
  EXPECT_EQ(lines[3].level, LV2_LOG__Note);
  EXPECT_EQ(lines[3].text, "KorvaneUI::setupPugl view realized.\n");
  // The widget is the view's window, embedded and already shown.
  ASSERT_NE(ui.widget(), 0u);
  EXPECT_TRUE(ui.parent().hasChild(ui.widget()));
  EXPECT_TRUE(ui.parent().childMapped(ui.widget()));
  // The window has to be gone once cleanup returns, with no waiting in between.
  ui.cleanup();
  EXPECT_TRUE(ui.parent().children().empty());
}

TEST(Instantiate, WithoutLogFeatureLogsToStandardError) {
  UIOptions options;
  options.withLog = false;
  UIHost ui(options);
  testing::internal::CaptureStderr();
  const bool live = ui.instantiate();
  // Cleanup runs inside the capture, so a line it wrote to standard error would fail the match
  // below. The assertion on live waits until the capture has been closed.
  ui.cleanup();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(live);
  // The pattern spans the entire output, so the four lines must come in this order with nothing
  // around them. [^\n]* keeps the variable part to a single line, where .* could run on and
  // swallow extra ones.
  EXPECT_THAT(err, testing::MatchesRegex("KorvaneUI::KorvaneUI logger initialized.\n"
                                         "KorvaneUI::setupGL OpenGL [^\n]*\n"
                                         "KorvaneUI frame_rate=60.000000\n"
                                         "KorvaneUI::setupPugl view realized.\n"));
}

// A display that offers no core context of 3.3 or newer (Mesa forced to 3.1):
// realize fails, instantiate yields null, and the plug-in never hears of a
// view (no UIOn, and so no UIOff either). Mesa reads the override when the
// display is first used, so this runs in a child process started afresh.
TEST(Instantiate, FailedRealizeYieldsNullWithoutUIOn) {
  // The threadsafe style starts the test binary again for the child, where a plain fork would
  // inherit whatever this process has already loaded and set up.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Passes only if the child exits with 0 and its standard error contains the summary line. One
  // state request is expected even so, as it goes out before the view is realized. The child
  // prints its log after the summary, so a failure shows what the interface reported.
  EXPECT_EXIT(
      {
        setenv("MESA_GL_VERSION_OVERRIDE", "3.1", 1);
        setenv("MESA_GLSL_VERSION_OVERRIDE", "140", 1);
        UIHost ui;
        const bool live = ui.instantiate();
        const int requests = ui.countWrites(ui.urids().UISendState);
        const int on = ui.countWrites(ui.urids().UIOn);
        const int off = ui.countWrites(ui.urids().UIOff);
        const bool logged = ui.log().dump().find(
                                "Error: KorvaneUI::setupPugl no view: it needs OpenGL 3.3 core or "
                                "newer; the display offers OpenGL 3.1") != std::string::npos;
        const bool noWindow = ui.parent().children().empty();
        std::fprintf(stderr, "live=%d requests=%d on=%d off=%d logged=%d noWindow=%d\n%s", live, requests, on,
                     off, logged, noWindow, ui.log().dump().c_str());
        std::exit(!live && requests == 1 && on == 0 && off == 0 && logged && noWindow ? 0 : 1);
      },
      testing::ExitedWithCode(0), "live=0 requests=1 on=0 off=0 logged=1 noWindow=1");
}
