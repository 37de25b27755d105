// What needs no display: pugl's key and hint values, the ranking of
// framebuffer configurations, the status texts, the extension lookup and
// the entry points' refusal of null views.
#include <gtest/gtest.h>

#include <pugl/gl.h>
#include <pugl/pugl.h>

#include "ui/window/DisplayScale.h"
#include "ui/window/GlxContext.h"

#include <string>

namespace korvane::window {
namespace {

TEST(PuglVocabulary, KeyAndHintValuesArePuglsOwn) {
  EXPECT_EQ(PUGL_KEY_ESCAPE, 27);
  EXPECT_EQ(PUGL_DONT_CARE, -1);
}

// The framebuffer configuration a view gets, best first: double-buffered
// before single, 8 bits per colour before 10-10-10 before 5-6-5, a swap that
// keeps the back buffer (where asked) before one that does not, 8 bits of
// alpha before none, a plain configuration before a slow one, the fewest
// depth, stencil and sample bits; anything else is never taken.
TEST(PuglVocabulary, FramebufferConfigurationsRankAsTheViewPrefersThem) {
  struct Config {
    const char* name;
    int doubleBuffer, red, green, blue, alpha, extras;
    bool plain;
    bool keeps = false;
  };
  const Config best[] = {
      {"double 8888 keeping", 1, 8, 8, 8, 8, 0, true, true},
      {"double 888 keeping, slow", 1, 8, 8, 8, 0, 0, false, true},
      {"double 8888", 1, 8, 8, 8, 8, 0, true},
      {"double 8888 with depth", 1, 8, 8, 8, 8, 24, true},
      {"double 8888 slow", 1, 8, 8, 8, 8, 0, false},
      {"double 888", 1, 8, 8, 8, 0, 0, true},
      {"double 10-10-10-2 keeping", 1, 10, 10, 10, 2, 0, true, true},
      {"double 10-10-10-2", 1, 10, 10, 10, 2, 0, true},
      {"double 565", 1, 5, 6, 5, 0, 0, true},
      {"single 8888", 0, 8, 8, 8, 8, 0, true},
      {"single 565", 0, 5, 6, 5, 0, 0, true},
  };
  long previous = -1;
  for (const Config& c : best) {
    const long rank =
        GlxContext::configRank(c.doubleBuffer, c.red, c.green, c.blue, c.alpha, c.extras, c.plain, c.keeps);
    EXPECT_GT(rank, previous) << c.name;
    previous = rank;
  }
  const Config never[] = {{"555", 1, 5, 5, 5, 1, 0, true},
                          {"12 bits", 1, 12, 12, 12, 12, 0, true},
                          {"16-bit float", 1, 16, 16, 16, 16, 0, true},
                          {"332", 1, 3, 3, 2, 0, 0, true}};
  for (const Config& c : never) {
    EXPECT_EQ(GlxContext::configRank(c.doubleBuffer, c.red, c.green, c.blue, c.alpha, c.extras, c.plain), -1)
        << c.name;
  }
}

TEST(PuglVocabulary, EveryStatusHasAText) {
  EXPECT_STREQ(puglStrerror(PUGL_SUCCESS), "Success");
  EXPECT_STREQ(puglStrerror(PUGL_REALIZE_FAILED), "View creation failed");
  for (int status = PUGL_SUCCESS; status <= PUGL_NO_MEMORY + 1; ++status) {
    const char* text = puglStrerror(static_cast<PuglStatus>(status));
    ASSERT_NE(text, nullptr);
    EXPECT_GT(std::string(text).size(), 0u);
  }
}

TEST(PuglVocabulary, ExtensionLookupMatchesWholeNamesOnly) {
  struct Case {
    const char* list;
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"GLX_EXT_swap_control GLX_MESA_swap_control", "GLX_EXT_swap_control", true},
      {"GLX_ARB_multisample GLX_MESA_swap_control", "GLX_MESA_swap_control", true},
      {"GLX_A GLX_EXT_swap_control GLX_B", "GLX_EXT_swap_control", true},
      {"GLX_EXT_swap_control_tear", "GLX_EXT_swap_control", false},
      {"XGLX_EXT_swap_control", "GLX_EXT_swap_control", false},
      {"GLX_EXT_swap_control_tear GLX_EXT_swap_control", "GLX_EXT_swap_control", true},
      {"", "GLX_EXT_swap_control", false},
      {"GLX_EXT_swap_control", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GlxContext::hasExtension(c.list, c.name), c.found) << '"' << c.list << "\" / " << c.name;
}

// Xft.dpi against 96; anything else, or no positive number, is 1.
TEST(PuglVocabulary, ScaleFactorFromTheDisplaysResources) {
  struct Case {
    const char* resources;
    double scale;
  };
  const Case cases[] = {
      {"Xft.dpi:\t144\n", 1.5},
      {"Xft.antialias: 1\nXft.dpi: 192\nXft.hinting: 1\n", 2.0},
      {"Xft.dpi: 96", 1.0},
      {"Xft.dpi: 120.5\n", 120.5 / 96.0},
      {"", 1.0},
      {"Xft.antialias: 1\n", 1.0},
      {"Xft.dpi: 0\n", 1.0},
      {"Xft.dpi: -144\n", 1.0},
      {"Xft.dpi: lots\n", 1.0},
      {"Xft.dpi: nan\n", 1.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(scaleFromResources(c.resources), c.scale) << c.resources;
  EXPECT_DOUBLE_EQ(scaleFromResources(nullptr), 1.0);
  EXPECT_DOUBLE_EQ(puglGetScaleFactor(nullptr), 1.0);
}

TEST(PuglVocabulary, EntryPointsRefuseNullViewsAndWorlds) {
  EXPECT_EQ(puglUpdate(nullptr, 0.0), PUGL_BAD_PARAMETER);
  EXPECT_EQ(puglSetWorldString(nullptr, PUGL_CLASS_NAME, "x"), PUGL_BAD_PARAMETER);
  EXPECT_EQ(puglNewView(nullptr), nullptr);
  EXPECT_EQ(puglRealize(nullptr), PUGL_BAD_PARAMETER);
  EXPECT_EQ(puglShow(nullptr, PUGL_SHOW_RAISE), PUGL_BAD_PARAMETER);
  EXPECT_EQ(puglObscureView(nullptr), PUGL_BAD_PARAMETER);
  EXPECT_EQ(puglSetViewHint(nullptr, PUGL_SWAP_INTERVAL, 1), PUGL_BAD_PARAMETER);
  EXPECT_EQ(puglGetViewHint(nullptr, PUGL_REFRESH_RATE), PUGL_DONT_CARE);
  EXPECT_EQ(puglSetSizeHint(nullptr, PUGL_DEFAULT_SIZE, 1, 1), PUGL_BAD_PARAMETER);
  EXPECT_EQ(puglSetViewString(nullptr, PUGL_WINDOW_TITLE, "x"), PUGL_BAD_PARAMETER);
  EXPECT_EQ(puglGetNativeView(nullptr), 0u);
  EXPECT_EQ(puglGetHandle(nullptr), nullptr);
  EXPECT_EQ(puglNewWorld(PUGL_MODULE, 1u), nullptr);  // no world flags are offered
  puglFreeView(nullptr);
  puglFreeWorld(nullptr);
  EXPECT_NE(puglGlBackend(), nullptr);
}

}  // namespace
}  // namespace korvane::window
