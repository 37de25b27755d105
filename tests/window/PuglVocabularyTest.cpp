// What needs no display: the numbering of the event types, the status
// texts, the extension lookup and the entry points' refusal of null views.
#include <gtest/gtest.h>

#include <pugl/gl.h>
#include <pugl/pugl.h>

#include "ui/window/GlxContext.h"

#include <string>

namespace korvane::window {
namespace {

TEST(PuglVocabulary, HandledEventTypesComeUpToScrollAndIgnoredOnesAfter) {
  const PuglEventType handled[] = {PUGL_REALIZE,     PUGL_UNREALIZE,    PUGL_CONFIGURE,      PUGL_UPDATE,
                                   PUGL_EXPOSE,      PUGL_CLOSE,        PUGL_KEY_PRESS,      PUGL_POINTER_IN,
                                   PUGL_POINTER_OUT, PUGL_BUTTON_PRESS, PUGL_BUTTON_RELEASE, PUGL_MOTION,
                                   PUGL_SCROLL};
  const PuglEventType ignored[] = {PUGL_CLIENT, PUGL_TIMER, PUGL_LOOP_ENTER, PUGL_LOOP_LEAVE,
                                   PUGL_DATA_OFFER};
  int previous = PUGL_NOTHING;
  for (PuglEventType type : handled) {
    EXPECT_GT(type, previous);
    EXPECT_LE(type, PUGL_SCROLL);
    previous = type;
  }
  for (PuglEventType type : ignored) EXPECT_GT(type, PUGL_SCROLL);
  EXPECT_EQ(PUGL_KEY_ESCAPE, 27);
  EXPECT_EQ(PUGL_DONT_CARE, -1);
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
