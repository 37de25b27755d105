// Realize and unrealize: what the view gets inside the calls, what the
// server has when they return, and how failures leave nothing behind.
// GoogleTest before Xlib, whose None and Bool macros would break it.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include "ViewHarness.h"
#include "support/GLTestContext.h"

#include <X11/Xutil.h>

#include <memory>
#include <string>

namespace korvane::test {
namespace {

class ViewLifecycle : public ViewFixture {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs and frees what was made. The
  // class name set on the world is what the window's class hint is later compared with.
  void SetUp() override {
    host = std::make_unique<TestHost>();
    world = puglNewWorld(PUGL_MODULE, 0);
    ASSERT_NE(world, nullptr);
    ASSERT_EQ(puglSetWorldString(world, PUGL_CLASS_NAME, "Korvane"), PUGL_SUCCESS);
  }
};

// What an OpenGL 4.6 core, not forward-compatible context with GLSL 4.60
// answers, asked from inside the realize handler.
struct ContextReport {
  bool loaded = false;
  int version = 0;
  bool core = false;
  // The defaults are the failing answers, so a report that was never filled in cannot pass the
  // expectations.
  bool forwardCompatible = true;
  float widestLine = 0;
  ShaderCompile shader;
};

ContextReport inspectContext() {
  ContextReport report;
  // Needs a current context, which is why this runs inside the realize handler. The gl calls below
  // go through the pointers loaded here, so a failed load must return first.
  report.loaded = gladLoadGL(puglGetProcAddress) != 0;
  if (!report.loaded) return report;
  GLint major = 0, minor = 0, profile = 0, flags = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
  // Packs the version into one comparable number: 3.3 gives 33 and 4.6 gives 46.
  report.version = major * 10 + minor;
  report.core = (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
  report.forwardCompatible = (flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) != 0;
  GLfloat range[2] = {0, 0};
  glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
  // The range holds the narrowest and the widest width. A forward-compatible context need not draw
  // lines wider than 1, so this width and the flag above are checked together.
  report.widestLine = range[1];
  // Version 330 is the GLSL of OpenGL 3.3, so the shader suits the lowest version the test
  // accepts.
  const char* source = "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
  report.shader = compileShader(GL_FRAGMENT_SHADER, source);
  return report;
}

TEST_F(ViewLifecycle, RealizeGivesAChildWindowWithA33OrNewerCoreContextInsideTheCall) {
  view = newInterfaceView(world, host->parent(), &log);
  ASSERT_NE(view, nullptr);
  ContextReport report;
  // The callback stays in the log after the test body ends, and TearDown's free sends it an
  // unrealize event. By then report is gone, so it may be touched for PUGL_REALIZE only.
  log.onEvent = [&](PuglView*, const PuglEvent& event) {
    if (event.type == PUGL_REALIZE) report = inspectContext();
    return PUGL_SUCCESS;
  };
  EXPECT_EQ(puglGetNativeView(view), 0u);
  ASSERT_EQ(puglRealize(view), PUGL_SUCCESS);
  ASSERT_EQ(log.types(), std::vector<PuglEventType>{PUGL_REALIZE});
  EXPECT_TRUE(log.events()[0].contextCurrent);
  EXPECT_TRUE(report.loaded);
  EXPECT_GE(report.version, 33);
  EXPECT_TRUE(report.core);
  EXPECT_FALSE(report.forwardCompatible);
  EXPECT_GE(report.widestLine, 3.0f);
  EXPECT_TRUE(report.shader.compiled) << report.shader.log;

  // The host's own connection sees the child at once: realize ended in a sync.
  const Window child = static_cast<Window>(puglGetNativeView(view));
  EXPECT_EQ(host->children(), std::vector<Window>{child});
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(host->display(), child, &attributes));
  // The size comes from the hints applied in newInterfaceView, and the window stays unmapped until
  // puglShow.
  EXPECT_EQ(attributes.width, 400);
  EXPECT_EQ(attributes.height, 400);
  EXPECT_EQ(attributes.map_state, IsUnmapped);

  ASSERT_EQ(puglShow(view, PUGL_SHOW_RAISE), PUGL_SUCCESS);
  XSync(host->display(), False);
  ASSERT_TRUE(XGetWindowAttributes(host->display(), child, &attributes));
  // IsViewable requires mapped ancestors too, so this relies on TestHost having mapped the parent;
  // under an unmapped one the state would be IsUnviewable.
  EXPECT_EQ(attributes.map_state, IsViewable);
  // Neither realize nor show dispatched a configure or an expose.
  EXPECT_EQ(log.types(), std::vector<PuglEventType>{PUGL_REALIZE});
}

TEST_F(ViewLifecycle, WindowCarriesTheSizeHintsTitleAndClass) {
  view = newInterfaceView(world, host->parent(), &log);
  ASSERT_EQ(puglRealize(view), PUGL_SUCCESS);
  const Window child = static_cast<Window>(puglGetNativeView(view));
  Display* display = host->display();

  XSizeHints hints = {};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display, child, &hints, &supplied));
  // The flags tell which fields the window really carries; without them the numbers below would
  // mean nothing.
  ASSERT_TRUE(hints.flags & PMinSize);
  ASSERT_TRUE(hints.flags & PMaxSize);
  ASSERT_TRUE(hints.flags & PAspect);
  EXPECT_EQ(hints.min_width, 200);
  EXPECT_EQ(hints.min_height, 200);
  EXPECT_EQ(hints.max_width, 1920);
  EXPECT_EQ(hints.max_height, 1080);
  // The limits agree with each other: the smallest size, 200 by 200, is exactly 1:1, and the
  // largest, 1920 by 1080, is exactly 16:9.
  EXPECT_EQ(hints.min_aspect.x, 1);
  EXPECT_EQ(hints.min_aspect.y, 1);
  EXPECT_EQ(hints.max_aspect.x, 16);
  EXPECT_EQ(hints.max_aspect.y, 9);

  char* name = nullptr;
  ASSERT_TRUE(XFetchName(display, child, &name));
  EXPECT_STREQ(name, "Korvane");
  XFree(name);
  XClassHint classHint = {};
  ASSERT_TRUE(XGetClassHint(display, child, &classHint));
  EXPECT_STREQ(classHint.res_class, "Korvane");
  XFree(classHint.res_name);
  XFree(classHint.res_class);

  // The window manager's close request is asked for.
  Atom* protocols = nullptr;
  int count = 0;
  ASSERT_TRUE(XGetWMProtocols(display, child, &protocols, &count));
  ASSERT_EQ(count, 1);
  // Atoms are shared by all clients of a server, so one interned on the host's connection can be
  // compared with one the view stored.
  EXPECT_EQ(protocols[0], XInternAtom(display, "WM_DELETE_WINDOW", False));
  XFree(protocols);
}

TEST_F(ViewLifecycle, FreeDeliversUnrealizeWhileWindowAndContextLive) {
  view = newInterfaceView(world, host->parent(), &log);
  ASSERT_EQ(puglRealize(view), PUGL_SUCCESS);
  ASSERT_EQ(puglShow(view, PUGL_SHOW_RAISE), PUGL_SUCCESS);
  // Runs the view until it has been exposed, so that it is freed after real use and not straight
  // after realize.
  updateUntil(world, [&] { return log.count(PUGL_EXPOSE) > 0; });
  const Window child = static_cast<Window>(puglGetNativeView(view));
  bool windowLived = false;
  bool contextWorked = false;
  // Looks at the state from inside the handler, since both window and context are gone once
  // puglFreeView returns. The window is checked over the host's connection, which shows what the
  // server has and not what the view believes.
  log.onEvent = [&](PuglView*, const PuglEvent& event) {
    if (event.type == PUGL_UNREALIZE) {
      windowLived = host->exists(child);
      contextWorked = gladLoadGL(puglGetProcAddress) != 0 && glGetString(GL_VERSION) != nullptr;
    }
    return PUGL_SUCCESS;
  };
  // Drops the realize and expose events, so the exact comparison below sees only what the free
  // delivers.
  log.clear();
  puglFreeView(view);
  // Keeps TearDown from freeing the view again.
  view = nullptr;
  ASSERT_EQ(log.types(), std::vector<PuglEventType>{PUGL_UNREALIZE});
  EXPECT_TRUE(log.events()[0].contextCurrent);
  EXPECT_TRUE(windowLived);
  EXPECT_TRUE(contextWorked);
  EXPECT_FALSE(host->exists(child));
  EXPECT_TRUE(host->children().empty());
}

// A host that quits may destroy its window (and with it ours) before the
// interface frees its view; nothing the view does afterwards may end the
// host's process.
enum class AfterParentGone { FreeAtOnce, UpdateFirst, ShowAndRetitleFirst };

class ParentDestroyed : public ViewLifecycle, public ::testing::WithParamInterface<AfterParentGone> {};

// The test installs no X error handler. Under Xlib's default one an uncaught BadWindow exits the
// whole test program, so merely reaching the end is part of what is checked.
TEST_P(ParentDestroyed, FreeingTheViewAfterwardsStillUnrealizesOnce) {
  view = newInterfaceView(world, host->parent(), &log);
  ASSERT_NE(view, nullptr);
  log.onEvent = [&](PuglView*, const PuglEvent& event) {
    // A failure status from the realize event makes puglRealize fail, so the test stops at the
    // assertion below and never calls unloaded gl functions.
    if (event.type == PUGL_REALIZE && !gladLoadGL(puglGetProcAddress)) return PUGL_REALIZE_FAILED;
    if (event.type == PUGL_EXPOSE) {
      glClearColor(0, 1, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    return PUGL_SUCCESS;
  };
  ASSERT_EQ(puglRealize(view), PUGL_SUCCESS);
  ASSERT_EQ(puglShow(view, PUGL_SHOW_RAISE), PUGL_SUCCESS);
  ASSERT_TRUE(updateUntil(world, [&] { return log.count(PUGL_EXPOSE) > 0; }));

  host->destroyParent();
  // From here on the counts cover only what happens after the parent is gone.
  log.clear();
  switch (GetParam()) {
    case AfterParentGone::FreeAtOnce:
      break;
    case AfterParentGone::UpdateFirst:
      // Several short passes give the view time to read the notice of its window's destruction;
      // none of them may fail or ask for drawing.
      for (int pass = 0; pass < 5; ++pass) EXPECT_EQ(puglUpdate(world, 0.005), PUGL_SUCCESS);
      EXPECT_EQ(log.count(PUGL_EXPOSE), 0);
      EXPECT_EQ(log.count(PUGL_UPDATE), 0);
      break;
    case AfterParentGone::ShowAndRetitleFirst:
      EXPECT_NE(puglShow(view, PUGL_SHOW_RAISE), PUGL_SUCCESS);
      // The two setters' results are not checked: what matters is that requests on a dead window
      // do no harm and the update after them succeeds.
      puglSetViewString(view, PUGL_WINDOW_TITLE, "gone");
      puglSetSizeHint(view, PUGL_MIN_SIZE, 100, 100);
      EXPECT_EQ(puglUpdate(world, 0.005), PUGL_SUCCESS);
      break;
  }
  puglFreeView(view);
  view = nullptr;
  // Counted since the parent went, so it holds whether the unrealize comes during the steps above
  // or from puglFreeView, but not if both send one.
  EXPECT_EQ(log.count(PUGL_UNREALIZE), 1);
  // The world goes on working for a new view on the root window.
  EventLog other;
  PuglView* next = newInterfaceView(world, 0, &other);
  EXPECT_EQ(puglRealize(next), PUGL_SUCCESS);
  puglFreeView(next);
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
std::string nameOf(AfterParentGone after) {
  switch (after) {
    case AfterParentGone::FreeAtOnce:
      return "FreeAtOnce";
    case AfterParentGone::UpdateFirst:
      return "UpdateFirst";
    case AfterParentGone::ShowAndRetitleFirst:
      return "ShowAndRetitleFirst";
  }
  return "?";
}
// GoogleTest finds this through the enum's namespace and prints the name in failure messages
// instead of a bare value.
void PrintTo(AfterParentGone after, std::ostream* out) { *out << nameOf(after); }

INSTANTIATE_TEST_SUITE_P(Then, ParentDestroyed,
                         ::testing::Values(AfterParentGone::FreeAtOnce, AfterParentGone::UpdateFirst,
                                           AfterParentGone::ShowAndRetitleFirst),
                         [](const ::testing::TestParamInfo<AfterParentGone>& info) {
                           return nameOf(info.param);
                         });

// Every way realize can fail: the status, and nothing left on the server.
struct RealizeFailure {
  const char* name;
  // Runs between creating the view and realizing it, and brings about the failure through the
  // view's settings, the log's callback or the parent id.
  std::function<void(PuglView*, EventLog&, Window& parent)> arrange;
  PuglStatus expected;
  int unrealizeCount;  // realize events, each answered by an unrealize before the call returns
};

void PrintTo(const RealizeFailure& failure, std::ostream* out) { *out << failure.name; }

class RealizeFails : public ViewLifecycle, public ::testing::WithParamInterface<RealizeFailure> {};

// A global, because Xlib takes a plain function pointer that cannot capture anything; each case
// resets it.
int hostErrors = 0;
int countHostError(Display*, XErrorEvent*) {
  ++hostErrors;
  return 0;
}

TEST_P(RealizeFails, CleanlyAndTheWorldStaysUsable) {
  const RealizeFailure& failure = GetParam();
  // A host's own handler: it must neither be called nor be replaced.
  hostErrors = 0;
  XErrorHandler before = XSetErrorHandler(countHostError);
  Window parent = host->parent();
  view = newInterfaceView(world, parent, &log);
  ASSERT_NE(view, nullptr);
  failure.arrange(view, log, parent);
  // Set again because arrange may have replaced the parent id after newInterfaceView used it.
  puglSetParent(view, parent);

  EXPECT_EQ(puglRealize(view), failure.expected);
  EXPECT_EQ(puglGetNativeView(view), 0u);
  EXPECT_TRUE(host->children().empty());
  // Both counts use the same number, so a realize event without its unrealize fails: 0 and 0 when
  // the failure comes before the handler is called, 1 and 1 when the handler itself refuses.
  EXPECT_EQ(log.count(PUGL_REALIZE), failure.unrealizeCount);
  EXPECT_EQ(log.count(PUGL_UNREALIZE), failure.unrealizeCount);
  // One call does both jobs: it restores the earlier handler and returns the one that was in
  // place, which must still be this test's.
  EXPECT_EQ(XSetErrorHandler(before), &countHostError);
  EXPECT_EQ(hostErrors, 0);
  log.clear();
  puglFreeView(view);
  view = nullptr;
  // A view that never became realized owes its handler no unrealize event when freed.
  EXPECT_TRUE(log.types().empty());

  // A fresh log, since in the HandlerRefuses case the first one still holds the callback that
  // refuses.
  EventLog good;
  // Takes the host's real parent again; the local variable may hold the id of a missing window.
  PuglView* next = newInterfaceView(world, host->parent(), &good);
  EXPECT_EQ(puglRealize(next), PUGL_SUCCESS);
  EXPECT_EQ(host->children().size(), 1u);
  puglFreeView(next);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RealizeFails,
    ::testing::Values(
        RealizeFailure{"ImpossibleVersion",
                       [](PuglView* view, EventLog&, Window&) {
                         // Context creation is refused before the handler hears of the view, so no
                         // events are expected.
                         puglSetViewHint(view, PUGL_CONTEXT_VERSION_MAJOR, 9);
                         puglSetViewHint(view, PUGL_CONTEXT_VERSION_MINOR, 9);
                       },
                       PUGL_CREATE_CONTEXT_FAILED, 0},
        RealizeFailure{"NoBackend", [](PuglView* view, EventLog&, Window&) { puglSetBackend(view, nullptr); },
                       PUGL_BAD_BACKEND, 0},
        RealizeFailure{"ParentGone",
                       [](PuglView*, EventLog&, Window& parent) { parent = 0x7ffffe; },  // no such window
                       PUGL_REALIZE_FAILED, 0},
        RealizeFailure{"HandlerRefuses",
                       [](PuglView*, EventLog& log, Window&) {
                         // Only the realize event is refused. It has been delivered by then, so
                         // one unrealize must follow before puglRealize returns.
                         log.onEvent = [](PuglView*, const PuglEvent& event) {
                           return event.type == PUGL_REALIZE ? PUGL_REALIZE_FAILED : PUGL_SUCCESS;
                         };
                       },
                       PUGL_REALIZE_FAILED, 1}),
    [](const ::testing::TestParamInfo<RealizeFailure>& info) { return std::string(info.param.name); });

// The interface asks for 4.6 and, refused, for 3.3 on the same view.
TEST_F(ViewLifecycle, ARefusedVersionLeavesTheViewToBeRealizedWithALowerOne) {
  view = newInterfaceView(world, host->parent(), &log);
  ASSERT_NE(view, nullptr);
  puglSetViewHint(view, PUGL_CONTEXT_VERSION_MAJOR, 9);
  puglSetViewHint(view, PUGL_CONTEXT_VERSION_MINOR, 9);
  EXPECT_EQ(puglRealize(view), PUGL_CREATE_CONTEXT_FAILED);
  EXPECT_TRUE(log.types().empty());
  EXPECT_TRUE(host->children().empty());
  EXPECT_EQ(puglGetNativeView(view), 0u);

  // Only the version changes. Parent, backend, handler and the other hints are not set again, so
  // they must have survived the refused attempt.
  puglSetViewHint(view, PUGL_CONTEXT_VERSION_MAJOR, 3);
  puglSetViewHint(view, PUGL_CONTEXT_VERSION_MINOR, 3);
  ContextReport report;
  log.onEvent = [&](PuglView*, const PuglEvent& event) {
    if (event.type == PUGL_REALIZE) report = inspectContext();
    return PUGL_SUCCESS;
  };
  ASSERT_EQ(puglRealize(view), PUGL_SUCCESS);
  EXPECT_EQ(log.types(), std::vector<PuglEventType>{PUGL_REALIZE});
  EXPECT_GE(report.version, 33);
  EXPECT_TRUE(report.core);
  EXPECT_EQ(host->children(), std::vector<Window>{static_cast<Window>(puglGetNativeView(view))});
}

// Skips newInterfaceView, which would apply the size hints; backend and parent are set by hand so
// that the missing size is what realize rejects.
TEST_F(ViewLifecycle, RealizeNeedsADefaultSize) {
  view = puglNewView(world);
  puglSetBackend(view, puglGlBackend());
  puglSetParent(view, host->parent());
  EXPECT_EQ(puglRealize(view), PUGL_BAD_CONFIGURATION);
  EXPECT_TRUE(host->children().empty());
  EXPECT_STREQ(puglStrerror(PUGL_REALIZE_FAILED), "View creation failed");
}

}  // namespace
}  // namespace korvane::test
