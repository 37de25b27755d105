// Text: where glyphs land (pen, left edge, baseline and deepest descender),
// the stroked border under the blended body, what failures print, and that
// the font owns exactly one texture per drawable character.
#include "DrawTestSupport.h"
#include "support/GLTestContext.h"
#include "ui/draw/FreeTypeFont.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace korvane::test {
namespace {

constexpr int W = 400;
constexpr int H = 120;

void Load(FreeTypeFont& font, const std::string& path, unsigned size = 12,
          const glm::vec4& fill = glm::vec4(0.6f, 0.6f, 0.6f, 1.0f),
          const glm::vec4& border = glm::vec4(0.25f, 0.25f, 0.25f, 1.0f)) {
  FT_Open_Args args{};
  args.flags = FT_OPEN_PATHNAME;
  args.pathname = const_cast<char*>(path.c_str());
  font.LoadOutline(&args, size, fill, border, 0.25f);
}

// First and last pixel whose centre a quad edge range [from, from + length)
// covers.
int FirstPixel(float from) { return static_cast<int>(std::ceil(from - 0.5f)); }
int LastPixel(float from, float length) { return static_cast<int>(std::ceil(from + length - 0.5f)) - 1; }

// Where a string drawn with Printf(x, y) should light pixels, from the
// font's own metrics: each glyph at the pen plus its offset, the pen on a
// baseline raised by the deepest descender.
Image::Box ExpectedBox(const FreeTypeFont& font, float x, float y, const std::string& text) {
  Image::Box box{W, H, -1, -1};
  float pen = x;
  const float baseline = y - font.LowestGlyphBottom();
  for (unsigned char c : text) {
    const FreeTypeFont::Glyph& g = font.GetGlyph(c);
    if (g.texture != 0) {
      box.left = std::min(box.left, FirstPixel(pen + g.offset.x));
      box.right = std::max(box.right, LastPixel(pen + g.offset.x, g.size.x));
      box.bottom = std::min(box.bottom, FirstPixel(baseline + g.offset.y));
      box.top = std::max(box.top, LastPixel(baseline + g.offset.y, g.size.y));
    }
    pen += g.advance;
  }
  return box.right < 0 ? Image::Box{} : box;
}

std::string WriteFile(const std::string& name, const std::string& contents) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << contents;
  return path;
}

// A fresh FIFO ('p'), directory ('d') or dangling symbolic link ('l') in the
// temporary folder.
std::string Special(const std::string& name, char kind) {
  const std::string path = testing::TempDir() + name;
  std::filesystem::remove_all(path);
  if (kind == 'p') {
    mkfifo(path.c_str(), 0600);
  } else if (kind == 'd') {
    std::filesystem::create_directory(path);
  } else {
    std::filesystem::create_symlink(testing::TempDir() + "no such target.otf", path);
  }
  return path;
}

// A bitmap-only font: FreeType opens it, but it has no outlines to scale.
const char* const bitmapFont = R"(STARTFONT 2.1
FONT -korvane-test-medium-r-normal--8-80-75-75-c-80-iso10646-1
SIZE 8 75 75
FONTBOUNDINGBOX 8 8 0 0
STARTPROPERTIES 2
FONT_ASCENT 8
FONT_DESCENT 0
ENDPROPERTIES
CHARS 1
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 8 0
BBX 8 8 0 0
BITMAP
FF
81
81
81
81
81
81
FF
ENDCHAR
ENDFONT
)";

std::string FtMessage(const char* format, int code) {
  char text[64];
  std::snprintf(text, sizeof(text), format, code);
  return text;
}

int TexturedGlyphs(const FreeTypeFont& font) {
  int count = 0;
  for (int c = 0; c < 256; ++c) {
    count += font.GetGlyph(static_cast<unsigned char>(c)).texture != 0 ? 1 : 0;
  }
  return count;
}

class FontTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    if (!HasFatalFailure()) {
      target = std::make_unique<GLFramebuffer>(W, H);
      ClearBlack();
    }
  }
  void TearDown() override {
    target.reset();
    GLTest::TearDown();
  }
  std::unique_ptr<GLFramebuffer> target;
};

// ---------------------------------------------------------------------------
// Placement
// ---------------------------------------------------------------------------

struct PlacementCase {
  const char* name;
  friend void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }
  const char* text;
};

class FontPlacement : public FontTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(FontPlacement, GlyphsLandAtThePenPlusTheirOffsets) {
  FreeTypeFont font;
  Load(font, KORVANE_FONT_FILE);
  ASSERT_TRUE(font.Loaded());
  // Additive, as the view draws labels: overlapping quads keep both glyphs.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  font.Printf(100.0, 50.0, "%s", GetParam().text);
  glDisable(GL_BLEND);

  const Image image(W, H);
  EXPECT_EQ(image.litBox(), ExpectedBox(font, 100.0f, 50.0f, GetParam().text)) << GetParam().text;
  EXPECT_STREQ(font.Text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Strings, FontPlacement,
                         ::testing::Values(PlacementCase{"OneGlyph", "A"}, PlacementCase{"TwoGlyphs", "AV"},
                                           PlacementCase{"AfterSpace", " B"},
                                           PlacementCase{"DescenderFirst", "gH"},
                                           PlacementCase{"FrequencyLabel", "10.0k"},
                                           PlacementCase{"dBLabel", "-168"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FontTest, SpaceAdvancesThePenWithoutATexture) {
  FreeTypeFont font;
  Load(font, KORVANE_FONT_FILE);
  const FreeTypeFont::Glyph& space = font.GetGlyph(' ');
  EXPECT_EQ(space.texture, 0u);
  EXPECT_GT(space.advance, 0.0f);
  EXPECT_FLOAT_EQ(font.PrintfAdvance("%s", "  "), 2.0f * space.advance);

  font.Printf(100.0, 50.0, "%s", "   ");
  EXPECT_TRUE(Image(W, H).litBox().empty());

  // The second glyph's image starts at the pen after the first plus its
  // own left edge.
  font.Printf(100.0, 50.0, "%s", " B");
  const Image image(W, H);
  EXPECT_EQ(image.litBox().left, FirstPixel(100.0f + space.advance + font.GetGlyph('B').offset.x));
}

TEST_F(FontTest, DeepestDescenderRestsOnTheRowGivenAndTheBaselineSitsAboveIt) {
  FreeTypeFont font;
  Load(font, KORVANE_FONT_FILE);
  const float b = font.LowestGlyphBottom();
  ASSERT_LT(b, 0.0f) << "the font should have descenders";
  ASSERT_EQ(b, std::floor(b));

  int deepest = 0;
  for (int c = 1; c < 128; ++c) {
    const FreeTypeFont::Glyph& g = font.GetGlyph(static_cast<unsigned char>(c));
    if (g.texture != 0 && g.offset.y == b) {
      deepest = c;
      break;
    }
  }
  ASSERT_NE(deepest, 0);
  const char deepText[2] = {static_cast<char>(deepest), '\0'};
  font.Printf(100.0, 50.0, "%s", deepText);
  EXPECT_EQ(Image(W, H).litBox().bottom, 50) << "deepest glyph " << deepest;

  // A glyph sitting on the baseline: its bottom edge counts from 50 - b.
  ClearBlack();
  font.Printf(100.0, 50.0, "%s", "H");
  EXPECT_EQ(Image(W, H).litBox().bottom, static_cast<int>(50.0f - b + font.GetGlyph('H').offset.y));
}

TEST_F(FontTest, BodyIsBlendedOverTheStrokedBorder) {
  FreeTypeFont font;
  // Fill red over a blue border, large enough for a solid stem.
  Load(font, KORVANE_FONT_FILE, 48, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f), glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
  const FreeTypeFont::Glyph& g = font.GetGlyph('H');
  ASSERT_NE(g.texture, 0u);
  const int w = static_cast<int>(g.size.x);
  const int h = static_cast<int>(g.size.y);
  std::vector<std::uint8_t> texels(static_cast<size_t>(w * h) * 4);
  glBindTexture(GL_TEXTURE_2D, g.texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());

  int solidBody = 0;
  int bareBorder = 0;
  for (size_t i = 0; i < texels.size(); i += 4) {
    const int r = texels[i], green = texels[i + 1], blue = texels[i + 2], a = texels[i + 3];
    if (a == 0) {
      continue;
    }
    // Body coverage a mixes fill over border: red a, blue 255 - a.
    EXPECT_EQ(green, 0);
    EXPECT_GE(r + blue, 254) << "texel " << i / 4;
    EXPECT_LE(r + blue, 255) << "texel " << i / 4;
    solidBody += (r == 255 && a == 255) ? 1 : 0;
    bareBorder += (r == 0 && blue == 255) ? 1 : 0;
  }
  EXPECT_GT(solidBody, 20);
  EXPECT_GT(bareBorder, 0);
}

// ---------------------------------------------------------------------------
// Failures and formatting
// ---------------------------------------------------------------------------

struct FailureCase {
  const char* name;
  friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
  std::string (*path)();
  std::string (*expected)();
};

class FontLoadFailure : public FontTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FontLoadFailure, PrintsWhyAndLabelsSimplyDoNotAppear) {
  FreeTypeFont font;
  const std::string path = GetParam().path();
  testing::internal::CaptureStdout();
  Load(font, path);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), GetParam().expected());
  EXPECT_FALSE(font.Loaded());
  EXPECT_TRUE(font.QuadReady());
  EXPECT_EQ(CountLiveNames().textures, 0);
  EXPECT_EQ(font.PrintfAdvance("%s", "AB"), 0.0f);
  font.Printf(10.0, 10.0, "%s", "AB");
  EXPECT_TRUE(Image(W, H).litBox().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, FontLoadFailure,
    ::testing::Values(
        FailureCase{"Missing", [] { return testing::TempDir() + "no such font.otf"; },
                    [] { return FtMessage("FT_New_Face:0x%X\n", FT_Err_Cannot_Open_Resource); }},
        FailureCase{"NotAFont", [] { return WriteFile("garbage.otf", std::string(4096, 'x')); },
                    [] { return FtMessage("FT_New_Face:0x%X\n", FT_Err_Unknown_File_Format); }},
        FailureCase{"BitmapOnly", [] { return WriteFile("bitmap.bdf", bitmapFont); },
                    [] { return std::string("Font is not scalable. Not using it.\n"); }},
        // Only a regular file is opened: these are refused at
        // once (a FIFO without a writer would block for ever).
        FailureCase{"Fifo", [] { return Special("font.fifo", 'p'); },
                    [] { return FtMessage("FT_New_Face:0x%X\n", FT_Err_Cannot_Open_Resource); }},
        FailureCase{"Directory", [] { return Special("font.dir", 'd'); },
                    [] { return FtMessage("FT_New_Face:0x%X\n", FT_Err_Cannot_Open_Resource); }},
        FailureCase{"DanglingLink", [] { return Special("font.link", 'l'); },
                    [] { return FtMessage("FT_New_Face:0x%X\n", FT_Err_Cannot_Open_Resource); }},
        FailureCase{"Device", [] { return std::string("/dev/zero"); },
                    [] { return FtMessage("FT_New_Face:0x%X\n", FT_Err_Cannot_Open_Resource); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct UntouchedCase {
  const char* name;
  friend void PrintTo(const UntouchedCase& c, std::ostream* out) { *out << c.name; }
  bool tryLoad;  // a load that fails, or none at all
};

class FontUnloaded : public FontTest, public ::testing::WithParamInterface<UntouchedCase> {};

TEST_P(FontUnloaded, PrintfDrawsNothingAndTouchesNoGLState) {
  FreeTypeFont font;
  if (GetParam().tryLoad) {
    testing::internal::CaptureStdout();
    Load(font, testing::TempDir() + "absent.otf");
    testing::internal::GetCapturedStdout();
  }
  // Some state of the caller's that a draw would have to change.
  GLuint vertexArray = 0;
  GLuint texture = 0;
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  glActiveTexture(GL_TEXTURE3);
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glViewport(5, 6, 70, 80);

  font.Printf(10.0, 10.0, "%s", "Label");

  GLint value = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
  EXPECT_EQ(static_cast<GLuint>(value), vertexArray);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
  EXPECT_EQ(value, GL_TEXTURE3);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
  EXPECT_EQ(static_cast<GLuint>(value), texture);
  glGetIntegerv(GL_CURRENT_PROGRAM, &value);
  EXPECT_EQ(value, 0);
  EXPECT_STREQ(font.Text(), "");
  EXPECT_TRUE(Image(W, H).litBox().empty());
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &vertexArray);
  glDeleteTextures(1, &texture);
}

INSTANTIATE_TEST_SUITE_P(States, FontUnloaded,
                         ::testing::Values(UntouchedCase{"NeverLoaded", false},
                                           UntouchedCase{"LoadFailed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A glyph far larger than a label is skipped, not rasterised: a font (or a
// size) that asks for thousands of pixels costs nothing but its labels.
TEST_F(FontTest, GlyphsTooLargeForALabelAreSkipped) {
  FreeTypeFont font;
  Load(font, KORVANE_FONT_FILE, 15000);
  EXPECT_TRUE(font.Loaded());
  EXPECT_EQ(TexturedGlyphs(font), 0);
  EXPECT_EQ(CountLiveNames().textures, 0);
  Load(font, KORVANE_FONT_FILE, 12);
  EXPECT_GT(TexturedGlyphs(font), 90);
}

TEST_F(FontTest, LongTextIsCutTo1023CharactersAndHighBytesHaveNoGlyph) {
  FreeTypeFont font;
  Load(font, KORVANE_FONT_FILE);
  const float advanceA = font.GetGlyph('A').advance;
  const std::string longText(2000, 'A');
  EXPECT_FLOAT_EQ(font.PrintfAdvance("%s", longText.c_str()), 1023.0f * advanceA);
  EXPECT_EQ(std::string(font.Text()), std::string(1023, 'A'));
  font.Printf(0.0, 0.0, "%s", longText.c_str());
  EXPECT_EQ(std::string(font.Text()).size(), 1023u);

  // Bytes above 127 draw nothing and do not move the pen.
  EXPECT_FLOAT_EQ(font.PrintfAdvance("%s",
                                     "A\xC3\xA9"
                                     "B"),
                  advanceA + font.GetGlyph('B').advance);
  ClearBlack();
  font.Printf(100.0, 50.0, "%s",
              "A\xC3\xA9"
              "B");
  const Image::Box withHighBytes = Image(W, H).litBox();
  ClearBlack();
  font.Printf(100.0, 50.0, "%s", "AB");
  EXPECT_EQ(withHighBytes, Image(W, H).litBox());
}

// ---------------------------------------------------------------------------
// OpenGL objects
// ---------------------------------------------------------------------------

TEST_F(FontTest, OneTexturePerDrawableCharacterAcrossReloadsAndNothingLeftAfterwards) {
  {
    FreeTypeFont font;
    Load(font, KORVANE_FONT_FILE);
    const int drawable = TexturedGlyphs(font);
    EXPECT_GE(drawable, 94);  // the printable ASCII characters but the space
    EXPECT_EQ(CountLiveNames().textures, drawable);

    Load(font, KORVANE_FONT_FILE, 20);
    EXPECT_TRUE(font.Loaded());
    EXPECT_EQ(TexturedGlyphs(font), drawable);
    // The program's two shaders live on, flagged for deletion, while attached.
    EXPECT_EQ(CountLiveNames(), (LiveNames{1, drawable, 1, 2, 1}));

    font.Free();
    EXPECT_EQ(CountLiveNames(), (LiveNames{1, 0, 1, 2, 1}));
    EXPECT_EQ(TexturedGlyphs(font), 0);
    Load(font, KORVANE_FONT_FILE);
  }
  EXPECT_EQ(CountLiveNames(), LiveNames{});
}

}  // namespace
}  // namespace korvane::test
