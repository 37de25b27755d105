// The grid: which dB lines a pair of limits selects (also for limits out of
// the table's range), where lines and labels land in the viewport on both
// frequency axes, how the font path is formed, its OpenGL objects, and its
// kept picture, which must come back exactly as drawing would give it.
#include "DrawTestSupport.h"
#include "support/GLTestContext.h"
#include "support/GridLines.h"
#include "ui/draw/Grid.h"
#include "ui/draw/PictureStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace korvane::test {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

const std::string bundleFont = std::string(KORVANE_BUNDLE_DIR) + "/sui generis rg.otf";

// ---------------------------------------------------------------------------
// Choice of dB lines
// ---------------------------------------------------------------------------

struct dBCase {
  float upper, lower;
  float step;
  int groupStart, first, count;
};

TEST(GridChoosedBLines, StepAndLinesForTheLimits) {
  const dBCase cases[] = {
      {0.0f, -22.4f, 3.0f, 55, 0, 8},         // just under 22.5 dB: 3 dB
      {0.0f, -22.5f, 6.0f, 24, 0, 4},         // 22.5 dB exactly: 6 dB
      {0.0f, -45.0f, 12.0f, 8, 0, 4},         // 45 dB: 12 dB
      {0.0f, -90.0f, 24.0f, 0, 0, 4},         // 90 dB: 24 dB
      {0.0f, -180.0f, 24.0f, 0, 0, 8},        // 0, -24, ..., -168
      {-10.0f, -40.0f, 6.0f, 24, 2, 5},       // -12, -18, ..., -36
      {-3.0f, -9.0f, 1.0f, 116, 3, 7},        // both limits on lines
      {5.0f, -3.0f, 3.0f, 55, 0, 2},          // first index below the group: clamped
      {-3.0f, -6.0f, 1.0f, 116, 3, 4},        // 3 dB: 1 dB, -3 .. -6
      {0.0f, -6.0f, 1.0f, 116, 0, 7},         // 6 dB: still 1 dB, 0 .. -6
      {0.0f, -6.1f, 3.0f, 55, 0, 3},          // over 6 dB: 3 dB, 0, -3, -6
      {5.0f, -1.0f, 1.0f, 116, 0, 2},         // 0 and -1, clamped at the top
      {-49.0f, -51.0f, 0.5f, 297, 98, 5},     // 2 dB: half steps, -49 .. -51
      {0.0f, -2.0f, 0.5f, 297, 0, 5},         // 0 .. -2
      {-178.0f, -180.0f, 0.5f, 297, 356, 5},  // -178 .. -180, the group's last line
      {60.0f, -250.0f, 24.0f, 0, 0, 8},       // both ends beyond the table: clamped
      {-200.0f, -300.0f, 24.0f, 0, 0, 0},     // wholly below the table
      {-50.0f, -50.0f, 0.0f, 0, 0, 0},        // equal limits
      {-40.0f, -10.0f, 3.0f, 55, 0, 0},       // upside down: nothing between
  };
  for (const dBCase& c : cases) {
    const Grid::dBLines lines = Grid::ChoosedBLines(c.upper, c.lower);
    SCOPED_TRACE(testing::Message() << "limits " << c.upper << " / " << c.lower);
    EXPECT_EQ(lines.count, c.count);
    if (c.count > 0) {
      EXPECT_EQ(lines.step, c.step);
      EXPECT_EQ(lines.groupStart, c.groupStart);
      EXPECT_EQ(lines.first, c.first);
    }
  }
}

TEST(GridChoosedBLines, NeverReachesBeyondItsGroupWhateverTheLimits) {
  const float values[] = {-inf,  -1e30f, -1000.0f, -181.0f, -180.0f, -179.9f, -90.0f, -22.5f, -3.0f,
                          -0.1f, 0.0f,   0.1f,     3.0f,    181.0f,  1e30f,   inf,    nan};
  const int groupLines[6] = {8, 16, 31, 61, 181, 361};
  const int groupStarts[6] = {0, 8, 24, 55, 116, 297};
  for (float upper : values) {
    for (float lower : values) {
      const Grid::dBLines lines = Grid::ChoosedBLines(upper, lower);
      SCOPED_TRACE(testing::Message() << "limits " << upper << " / " << lower);
      if (!std::isfinite(upper) || !std::isfinite(lower) || !std::isfinite(upper - lower)) {
        EXPECT_EQ(lines.count, 0);
      }
      if (lines.count == 0) {
        continue;
      }
      int group = 0;
      while (group < 5 && groupStarts[group] != lines.groupStart) {
        ++group;
      }
      ASSERT_EQ(groupStarts[group], lines.groupStart);
      EXPECT_GE(lines.first, 0);
      EXPECT_LE(lines.first + lines.count, groupLines[group]);
      EXPECT_LE(2 * (lines.groupStart + lines.first + lines.count), 2 * 658);
    }
  }
}

TEST(GridChooseLinearRange, SpansPickTheirSpacing) {
  const std::pair<float, int> cases[] = {{1000.0f, 0},  {1001.0f, 0},  {1001.5f, 1},  {2000.0f, 1},
                                         {5000.0f, 2},  {10000.0f, 3}, {20000.0f, 4}, {24000.0f, 5},
                                         {50000.0f, 5}, {50001.0f, 6}, {96000.0f, 6}, {1e9f, 6}};
  for (const auto& [span, entry] : cases) {
    EXPECT_EQ(Grid::ChooseLinearRange(span), entry) << span << " Hz";
  }
}

// ---------------------------------------------------------------------------
// Drawn lines and labels
// ---------------------------------------------------------------------------

// Row or column a 1-pixel line at window coordinate p lights; p must not
// lie on a pixel edge, where the rasteriser may pick either side.
int PixelOf(float p) {
  const float frac = p - std::floor(p);
  EXPECT_TRUE(frac > 0.05f && frac < 0.95f) << "line at " << p << " lies on a pixel edge";
  return static_cast<int>(std::floor(p));
}

class GridTest : public DrawTest {};

struct dBRowsCase {
  const char* name;
  float upper, lower;
  std::vector<float> lines;  // dB values expected inside the viewport
  friend void PrintTo(const dBRowsCase& c, std::ostream* out) { *out << c.name; }
};

class GriddBRows : public GridTest, public ::testing::WithParamInterface<dBRowsCase> {};

TEST_P(GriddBRows, LinesLieOnTheRowsOfTheirValues) {
  const dBRowsCase& c = GetParam();
  Target(411, 173);
  Grid grid(4800, 48000.0f, KORVANE_BUNDLE_DIR);
  grid.SetLimits(c.upper, c.lower);
  grid.Draw();
  const Image image(W, H);

  // Column 40 is clear of labels and frequency lines; rows next to the
  // border are left out.
  std::set<int> expected;
  for (float v : c.lines) {
    expected.insert(PixelOf(static_cast<float>(H) * (v - c.lower) / (c.upper - c.lower)));
  }
  EXPECT_EQ(image.litRows(40, 3, H - 4), expected);
  for (int row : expected) {
    const auto p = image.at(40, row);
    EXPECT_NEAR(p[0], 153, 1);  // the dB colour
    EXPECT_NEAR(p[1], 38, 1);
    EXPECT_NEAR(p[2], 38, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, GriddBRows,
    ::testing::Values(dBRowsCase{"Full", 0.0f, -180.0f, {-24, -48, -72, -96, -120, -144, -168}},
                      dBRowsCase{"Minus10ToMinus40", -10.0f, -40.0f, {-12, -18, -24, -30, -36}},
                      dBRowsCase{"Equal", -50.0f, -50.0f, {}},
                      dBRowsCase{"BeyondTheTable", 60.0f, -250.0f, {0, -24, -48, -72, -96, -120, -144, -168}},
                      dBRowsCase{"NotANumber", nan, -180.0f, {}}, dBRowsCase{"Infinite", 0.0f, -inf, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The narrowest ranges the view draws, for damaged or degenerate stored
// ranges (equal bounds are drawn one wheel step wide, 2 dB, about their
// value, moved inside -180 .. 0), and ranges a few steps wider: at least
// two dB lines inside the band, each with its label.
TEST_F(GridTest, EveryDrawnRangeHasTwoLinesWithLabelsInside) {
  struct Range {
    float upper, lower;
  };
  const Range ranges[] = {{-49.0f, -51.0f},    // -50 / -50 stored
                          {0.0f, -2.0f},       // 0 / 0
                          {-178.0f, -180.0f},  // -180 / -180
                          {-48.0f, -51.0f},   {0.0f, -6.0f}, {-3.0f, -9.0f}, {-10.0f, -17.5f}};
  Target(411, 173);
  Grid grid(4800, 48000.0f, KORVANE_BUNDLE_DIR);
  ASSERT_TRUE(grid.dBFont().Loaded());
  for (const Range& r : ranges) {
    SCOPED_TRACE(testing::Message() << "limits " << r.upper << " / " << r.lower);
    ClearBlack();
    grid.SetLimits(r.upper, r.lower);
    grid.Draw();
    const Image image(W, H);
    // Lines at column 40, clear of labels, rows next to the border left out.
    const std::set<int> rows = image.litRows(40, 3, H - 4);
    EXPECT_GE(rows.size(), 2u);
    int labelled = 0;
    for (int row : rows) {
      labelled += image.litBox(2, row + 1, 30, std::min(row + 20, H - 1)).empty() ? 0 : 1;
    }
    EXPECT_GE(labelled, 2);
  }
}

TEST_F(GridTest, dBLabelsReadTheirValuesAndSitAboveTheirLines) {
  Target(411, 173);
  Grid grid(4800, 48000.0f, KORVANE_BUNDLE_DIR);
  ASSERT_TRUE(grid.dBFont().Loaded());

  // One line, 0 dB (3 dB apart, the next would be -3), whose label must
  // not read "-0".
  grid.SetLimits(5.0f, -2.0f);
  grid.Draw();
  EXPECT_STREQ(grid.dBFont().Text(), "0");
  const int row = static_cast<int>(std::floor(H * (0.0f + 2.0f) / 7.0f));
  const Image image(W, H);
  const Image::Box label = image.litBox(2, row + 1, 30, row + 20);
  ASSERT_FALSE(label.empty());
  const FreeTypeFont::Glyph& zero = grid.dBFont().GetGlyph('0');
  EXPECT_EQ(label.left, 2 + static_cast<int>(zero.offset.x));
  EXPECT_EQ(label.top, row - static_cast<int>(grid.dBFont().LowestGlyphBottom()) +
                           static_cast<int>(zero.offset.y + zero.size.y) - 1);

  ClearBlack();
  grid.SetLimits(0.0f, -180.0f);
  grid.Draw();
  EXPECT_STREQ(grid.dBFont().Text(), "-168");

  // Half steps keep their half; whole ones among them do not grow a decimal.
  ClearBlack();
  grid.SetLimits(-49.0f, -50.7f);
  grid.Draw();
  EXPECT_STREQ(grid.dBFont().Text(), "-50.5");
  ClearBlack();
  grid.SetLimits(-49.2f, -50.2f);
  grid.Draw();
  EXPECT_STREQ(grid.dBFont().Text(), "-50");
}

struct LinearCase {
  const char* name;
  float viewWidth;
  float step;  // Hz between lines
  int lines;   // inside the span
  const char* lastLabel;
  friend void PrintTo(const LinearCase& c, std::ostream* out) { *out << c.name; }
};

class GridLinear : public GridTest, public ::testing::WithParamInterface<LinearCase> {};

TEST_P(GridLinear, LinesFollowTheSpanAndLabelsStopAtIt) {
  const LinearCase& c = GetParam();
  Target(411, 173);
  Grid grid(4800, 48000.0f, KORVANE_BUNDLE_DIR);
  grid.SetLimits(-50.0f, -50.0f);  // no dB lines across the row read
  grid.SetViewWidth(c.viewWidth);
  grid.Draw();
  const Image image(W, H);

  const float span = c.viewWidth * 24000.0f;
  std::set<int> expected;
  for (int k = 1; k <= c.lines; ++k) {
    expected.insert(PixelOf(static_cast<float>(W) * static_cast<float>(k) * c.step / span));
  }
  EXPECT_EQ(image.litColumns(H / 2, 3, W - 4), expected);
  for (int column : expected) {
    EXPECT_NEAR(image.at(column, H / 2)[0], 128, 1);  // the major line colour
  }
  EXPECT_STREQ(grid.FrequencyFont().Text(), c.lastLabel);
  // The first label, two pixels right of its line, near the top edge.
  const int first = *expected.begin();
  const Image::Box label = image.litBox(first + 1, H - 16, first + 24, H - 4);
  ASSERT_FALSE(label.empty());
  EXPECT_EQ(label.left, first + 2 + static_cast<int>(grid.FrequencyFont().GetGlyph(c.lastLabel[0]).offset.x));
}

INSTANTIATE_TEST_SUITE_P(Spans, GridLinear,
                         ::testing::Values(LinearCase{"Narrowest1000Hz", 1000.0f / 24000.0f, 100.0f, 9,
                                                      "0.9k"},
                                           LinearCase{"Full24000Hz", 1.0f, 5000.0f, 4, "20.0k"},
                                           LinearCase{"Span2700Hz", 2700.0f / 24000.0f, 500.0f, 5, "2.5k"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LogCase {
  int N;
  float sampleRate;
  float f;
};

TEST_F(GridTest, LogPositionsFrom10HzToTheNyquistFrequency) {
  Target(16, 16);
  const LogCase cases[] = {
      {4800, 48000.0f, 10.0f},
      {4800, 48000.0f, 20.0f},
      {4800, 48000.0f, 100.0f},
      {4800, 48000.0f, 1000.0f},
      {4800, 48000.0f, 9000.0f},
      {4800, 48000.0f, 20000.0f},
      {4800, 48000.0f, 24000.0f},
      // 20 Hz bins: 10 Hz lies on the first-bin ramp.
      {4800, 96000.0f, 10.0f},
      {4800, 96000.0f, 15.0f},
      {4800, 96000.0f, 20.0f},
      {4800, 96000.0f, 48000.0f},
  };
  for (const LogCase& c : cases) {
    Grid grid(c.N, c.sampleRate, KORVANE_BUNDLE_DIR);
    EXPECT_NEAR(grid.x_LogDisplacement(c.f), logFraction(c.f, c.sampleRate, c.N), 1e-5)
        << c.f << " Hz at " << c.sampleRate << " Hz";
  }
  Grid coarse(4800, 96000.0f, KORVANE_BUNDLE_DIR);
  const double r = std::log(2.0) / std::log(2400.0);
  EXPECT_NEAR(coarse.x_LogDisplacement(10.0f), 0.5 * r / (1.0 + r), 1e-6);  // half the first bin
  EXPECT_NEAR(coarse.x_LogDisplacement(48000.0f), 1.0, 1e-6);               // the right edge
}

TEST_F(GridTest, LogLinesDrawDecadesBrighterThanTheirSubdivisions) {
  Target(711, 173);  // every line clear of a pixel edge
  Grid grid(4800, 48000.0f, KORVANE_BUNDLE_DIR);
  grid.SetLimits(-50.0f, -50.0f);
  grid.SetFrequency(true);
  grid.Draw();
  const Image image(W, H);

  std::set<int> expected;
  std::set<int> decades;
  for (float decade : {10.0f, 100.0f, 1000.0f, 10000.0f}) {
    const int column = PixelOf(W * static_cast<float>(logFraction(decade, 48000.0, 4800)));
    decades.insert(column);
    expected.insert(column);
  }
  for (float base : {10.0f, 100.0f, 1000.0f}) {
    for (int k = 2; k <= 9; ++k) {
      expected.insert(PixelOf(W * static_cast<float>(logFraction(k * base, 48000.0, 4800))));
    }
  }
  expected.insert(PixelOf(W * static_cast<float>(logFraction(20000.0, 48000.0, 4800))));
  EXPECT_EQ(image.litColumns(H / 2, 3, W - 4), expected);
  for (int column : expected) {
    EXPECT_NEAR(image.at(column, H / 2)[0], decades.count(column) ? 128 : 64, 1) << "column " << column;
  }
  EXPECT_STREQ(grid.FrequencyFont().Text(), "10k");
  const int thousand = PixelOf(W * static_cast<float>(logFraction(1000.0, 48000.0, 4800)));
  const Image::Box label = image.litBox(thousand + 1, H - 16, thousand + 24, H - 4);
  ASSERT_FALSE(label.empty());
  EXPECT_EQ(label.left, thousand + 2 + static_cast<int>(grid.FrequencyFont().GetGlyph('1').offset.x));
}

// ---------------------------------------------------------------------------
// The kept picture
// ---------------------------------------------------------------------------

// Counts the draws and blits made through the loader while it lives.
class CallCount {
 public:
  CallCount() {
    draws = 0;
    blits = 0;
    drawArrays = glad_glDrawArrays;
    blitFramebuffer = glad_glBlitFramebuffer;
    glad_glDrawArrays = &CountDraw;
    glad_glBlitFramebuffer = &CountBlit;
  }
  ~CallCount() {
    glad_glDrawArrays = drawArrays;
    glad_glBlitFramebuffer = blitFramebuffer;
  }
  CallCount(const CallCount&) = delete;
  CallCount& operator=(const CallCount&) = delete;

  static inline int draws = 0;
  static inline int blits = 0;

 private:
  static void GLAD_API_PTR CountDraw(GLenum mode, GLint first, GLsizei count) {
    ++draws;
    drawArrays(mode, first, count);
  }
  static void GLAD_API_PTR CountBlit(GLint x0, GLint y0, GLint x1, GLint y1, GLint u0, GLint v0, GLint u1,
                                     GLint v1, GLbitfield mask, GLenum filter) {
    ++blits;
    blitFramebuffer(x0, y0, x1, y1, u0, v0, u1, v1, mask, filter);
  }
  static inline PFNGLDRAWARRAYSPROC drawArrays = nullptr;
  static inline PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
};

// Where and how the view draws the grid: a band of a target, its viewport
// and scissor, over black, with additive blending.
struct Band {
  GLuint target = 0;
  int width = 0, height = 0;  // the target's size
  int y = 0, h = 0;           // the band's rows
  int scissorTop = 0;         // rows of the band left out of the scissor
  bool blend = true;
};

// Clears the whole target to black and sets the band up as the view does.
void Begin(const Band& b) {
  glBindFramebuffer(GL_FRAMEBUFFER, b.target);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glViewport(0, b.y, b.width, b.h);
  glScissor(0, b.y, b.width, b.h - b.scissorTop);
  glEnable(GL_SCISSOR_TEST);
  if (b.blend) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
  } else {
    glDisable(GL_BLEND);
  }
}

// Draws the grid into the band, counting, and returns the whole target.
std::vector<uint8_t> DrawInto(Grid& grid, const Band& b, GLTestContext& gl) {
  Begin(b);
  {
    const CallCount count;
    grid.Draw();
  }
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, b.target);
  return gl.readPixels(0, 0, b.width, b.height);
}

struct KeptCase {
  const char* name;
  std::function<void(Grid&)> setUp;          // both grids, before the first draw
  std::function<void(Grid&, Band&)> change;  // of a setting or of the band
  bool showsOtherPixels;                     // the change alters the picture
  int drawnAgain;                            // draws after the change before the picture is kept
  bool scaled;                               // also drawn at another scale
};

// A new viewport or target is drawn while a window's buffers may still be
// taking its size, then kept.
constexpr int settles = 1 + kWindowSettlingFrames;

TEST_F(GridTest, AKeptGridComesBackAsDrawnAndAChangeDrawsAgain) {
  Target(411, 300);
  const auto first = [] {
    GLint name = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &name);
    return static_cast<GLuint>(name);
  }();
  const GLFramebuffer other(411, 300);
  const auto second = [] {
    GLint name = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &name);
    return static_cast<GLuint>(name);
  }();
  const auto nothing = [](Grid&) {};
  const KeptCase cases[] = {
      {"NoChange", nothing, [](Grid&, Band&) {}, false, 0, true},
      {"UpperLimit", nothing, [](Grid& g, Band&) { g.SetLimits(-10.0f, -180.0f); }, true, 1, false},
      {"LowerLimit", nothing, [](Grid& g, Band&) { g.SetLimits(0.0f, -90.0f); }, true, 1, true},
      {"ToTheLogAxis", nothing, [](Grid& g, Band&) { g.SetFrequency(true); }, true, 1, true},
      {"ToTheLinearAxis", [](Grid& g) { g.SetFrequency(true); },
       [](Grid& g, Band&) { g.SetFrequency(false); }, true, 1, false},
      {"LinearWidth", nothing, [](Grid& g, Band&) { g.SetViewWidth(0.5f); }, true, 1, false},
      {"LogWidth", [](Grid& g) { g.SetFrequency(true); }, [](Grid& g, Band&) { g.SetViewWidth(0.5f); }, true,
       1, true},
      {"ViewportSize", nothing, [](Grid&, Band& b) { b.h = 97; }, true, settles, true},
      {"ViewportPosition", nothing, [](Grid&, Band& b) { b.y = 13; }, true, settles, false},
      {"Scissor", nothing, [](Grid&, Band& b) { b.scissorTop = 20; }, true, 1, false},
      {"Blending", nothing, [](Grid&, Band& b) { b.blend = false; }, true, 1, false},
      {"OtherFramebuffer", nothing, [second](Grid&, Band& b) { b.target = second; }, false, settles, false},
      {"Window", nothing,
       [this](Grid&, Band& b) {
         b.target = 0;
         b.width = gl->width();
         b.height = gl->height();
       },
       true, settles, true},
  };
  for (const float scale : {1.0f, 1.5f}) {
    for (const KeptCase& c : cases) {
      if (scale != 1.0f && !c.scaled) {
        continue;
      }
      SCOPED_TRACE(testing::Message() << c.name << " at scale " << scale);
      const Band before{first, W, H, 100, 120};
      Band after = before;
      Grid reference(4800, 48000.0f, KORVANE_BUNDLE_DIR, scale);
      c.setUp(reference);
      c.change(reference, after);
      const std::vector<uint8_t> drawn = DrawInto(reference, after, *gl);
      ASSERT_GT(CallCount::draws, 0);

      // Draws that draw, the last of them keeping the picture.
      const auto draw = [&](Grid& grid, const Band& band, int times) {
        std::vector<uint8_t> image;
        for (int i = 1; i <= times; ++i) {
          image = DrawInto(grid, band, *gl);
          EXPECT_GT(CallCount::draws, 0) << "draw " << i << " of " << times;
          EXPECT_EQ(CallCount::blits, i == times ? 1 : 0) << "draw " << i << " of " << times;
        }
        return image;
      };
      Grid grid(4800, 48000.0f, KORVANE_BUNDLE_DIR, scale);
      c.setUp(grid);
      const std::vector<uint8_t> old = draw(grid, before, settles);
      if (c.showsOtherPixels) {
        EXPECT_NE(old, drawn);
      }
      c.change(grid, after);
      if (c.drawnAgain > 0) {
        EXPECT_TRUE(draw(grid, after, c.drawnAgain) == drawn) << "a change draws again";
      }
      for (int i = 0; i < 2; ++i) {
        const std::vector<uint8_t> kept = DrawInto(grid, after, *gl);
        // Back from its store as one quad drawn into the band, not a blit:
        // nothing of the grid is drawn again.
        EXPECT_EQ(CallCount::draws, 1) << "a kept grid draws only its picture";
        EXPECT_EQ(CallCount::blits, 0);
        EXPECT_TRUE(kept == drawn) << "the kept picture, pixel for pixel";
      }
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }
}

// A target whose pixels would not come back unchanged from the store (more
// than one sample, more than 8 bits a component, sRGB conversion on) is
// drawn at every Draw.
TEST_F(GridTest, ATargetThatCannotBeCopiedExactlyIsDrawnEveryTime) {
  Target(64, 64);
  struct Storage {
    const char* name;
    GLsizei samples;
    GLenum format;
    bool srgb;  // GL_FRAMEBUFFER_SRGB on
  };
  for (const Storage& s :
       {Storage{"FourSamples", 4, GL_RGBA8, false}, Storage{"SixteenBits", 0, GL_RGBA16, false},
        Storage{"ConvertedToSRGB", 0, GL_SRGB8_ALPHA8, true}}) {
    SCOPED_TRACE(s.name);
    GLuint colour = 0;
    GLuint framebuffer = 0;
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s.samples, s.format, 411, 300);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    Grid grid(4800, 48000.0f, KORVANE_BUNDLE_DIR);
    const Band band{framebuffer, 411, 300, 100, 120};
    if (s.srgb) {
      glEnable(GL_FRAMEBUFFER_SRGB);
    }
    for (int frame = 0; frame < settles + 2; ++frame) {
      Begin(band);
      const CallCount count;
      grid.Draw();
      EXPECT_GT(CallCount::draws, 0) << "frame " << frame;
      EXPECT_EQ(CallCount::blits, 0);
    }
    glDisable(GL_FRAMEBUFFER_SRGB);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colour);
  }
}

// ---------------------------------------------------------------------------
// Font path and OpenGL objects
// ---------------------------------------------------------------------------

// A bundle path of any length the system allows finds its font; one the
// system refuses costs only the labels.
TEST_F(GridTest, FontPathOfAnyLengthIsUsedWhole) {
  Target(16, 16);
  {
    Grid grid(4800, 48000.0f, KORVANE_BUNDLE_DIR);
    EXPECT_EQ(std::string(grid.FontPath()), bundleFont);
    EXPECT_TRUE(grid.FrequencyFont().Loaded());
    EXPECT_TRUE(grid.dBFont().Loaded());
  }
  const std::string suffix = "/sui generis rg.otf";
  const std::string root = std::string(KORVANE_BINARY_DIR) + "/tests/draw/long-bundle";
  std::filesystem::remove_all(root);
  for (const size_t total : {size_t{1023}, size_t{1024}, size_t{1500}, size_t{4000}}) {
    // Folders of 200 characters at most, down to the length asked for.
    std::string bundle = root;
    while (bundle.size() + suffix.size() < total) {
      const size_t left = total - suffix.size() - bundle.size() - 1;
      bundle += "/" + std::string(std::min<size_t>(left, 200), 'd');
    }
    ASSERT_EQ(bundle.size() + suffix.size(), total);
    std::filesystem::create_directories(bundle);
    std::filesystem::copy_file(bundleFont, bundle + suffix,
                               std::filesystem::copy_options::overwrite_existing);
    SCOPED_TRACE(testing::Message() << "path of " << total << " bytes");
    Grid grid(4800, 48000.0f, bundle.c_str());
    EXPECT_EQ(std::string(grid.FontPath()), bundle + suffix);
    EXPECT_TRUE(grid.FrequencyFont().Loaded());
    EXPECT_TRUE(grid.dBFont().Loaded());
    std::filesystem::remove(bundle + suffix);
  }
  // Longer than the system takes: no labels, and nothing else lost.
  const std::string tooLong = "/" + std::string(5000, 'd');
  testing::internal::CaptureStdout();
  Grid grid(4800, 48000.0f, tooLong.c_str());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(grid.FrequencyFont().Loaded());
  EXPECT_EQ(out, "FT_New_Face:0x1\nFT_New_Face:0x1\n");
  std::filesystem::remove_all(root);
}

TEST_F(GridTest, WithoutItsFontTheGridDrawsLinesButNoLabels) {
  Target(411, 173);
  testing::internal::CaptureStdout();
  Grid grid(4800, 48000.0f, "/nonexistent");
  testing::internal::GetCapturedStdout();
  grid.SetLimits(5.0f, -1.0f);
  grid.Draw();
  const Image image(W, H);
  const int row = static_cast<int>(std::floor(H / 6.0f));
  EXPECT_TRUE(image.litBox(2, row + 1, 30, row + 20).empty());  // no dB label
  EXPECT_EQ(image.litRows(40, 3, H - 4), std::set<int>{row});   // its line
  EXPECT_TRUE(image.litBox(90, H - 16, 110, H - 4).empty());    // no frequency label
}

TEST_F(GridTest, DestroyingTheGridReleasesItsBuffersProgramAndFonts) {
  Target(64, 64);
  {
    Grid grid(4800, 48000.0f, KORVANE_BUNDLE_DIR);
    grid.Draw();
    EXPECT_EQ(CountLiveNames().buffers, 4 + 2);    // four line buffers, one quad per font
    EXPECT_GT(CountLiveNames().textures, 2 * 90);  // two fonts' glyphs
  }
  EXPECT_EQ(CountLiveNames(), LiveNames{});
}

}  // namespace
}  // namespace korvane::test
