// The waterfall: levels to intensities (never converting NaN), where rows
// land in the texture pair, how the scroll follows the rows at the common
// frame rates, what the band shows for the channels, the dB range and the
// axis, and the failure of a texture that is too wide.
#include "DrawTestSupport.h"
#include "support/GLTestContext.h"
#include "support/SpectrumProbe.h"
#include "ui/analysis/BinPositions.h"
#include "ui/analysis/Spectrum.h"
#include "ui/analysis/Waterfall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr int lines = 128;

// A level that the default range turns into intensity j.
float LevelFor(int j) { return -180.0f + (static_cast<float>(j) + 0.5f) * 180.0f / 255.0f; }

// Red and green bytes of every texel, texture row 0 first.
std::vector<std::uint8_t> ReadTexture(GLuint texture, int columns) {
  std::vector<std::uint8_t> texels(static_cast<size_t>(columns) * lines * 2);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_UNSIGNED_BYTE, texels.data());
  return texels;
}

// Every texel of a texture row holds (left, right).
void ExpectRow(const std::vector<std::uint8_t>& texels, int columns, int row, int left, int right) {
  for (int k = 0; k < columns; ++k) {
    const size_t at = (static_cast<size_t>(row) * columns + k) * 2;
    ASSERT_EQ(texels[at], left) << "row " << row << " column " << k;
    ASSERT_EQ(texels[at + 1], right) << "row " << row << " column " << k;
  }
}

// Row `row` holds (left, right), every other row is cleared; -1: all cleared.
void ExpectOnlyRow(const std::vector<std::uint8_t>& texels, int columns, int row, int left, int right) {
  for (int r = 0; r < lines; ++r) {
    if (r == row) {
      ExpectRow(texels, columns, r, left, right);
    } else {
      ExpectRow(texels, columns, r, 0, 0);
    }
  }
}

class WaterfallTest : public DrawTest {
 protected:
  // Inserts one row of the same level in every column of each channel.
  static void Insert(Waterfall& waterfall, int columns, float left, float right) {
    const std::vector<float> l(static_cast<size_t>(columns), left);
    const std::vector<float> r(static_cast<size_t>(columns), right);
    waterfall.InsertLine(l.data(), r.data());
  }
};

// ---------------------------------------------------------------------------
// Levels
// ---------------------------------------------------------------------------

struct IntensityCase {
  float min, max, dB;
  int intensity;
};

TEST_F(WaterfallTest, dB2intensityMapsTheRangeOntoAByte) {
  Waterfall waterfall(16, lines, 30.0f, 60.0f);
  ASSERT_TRUE(waterfall.Ready());
  const IntensityCase cases[] = {
      {-180.0f, 0.0f, -180.0f, 0},
      {-180.0f, 0.0f, -200.0f, 0},
      {-180.0f, 0.0f, 0.0f, 255},
      {-180.0f, 0.0f, 3.0f, 255},
      {-180.0f, 0.0f, -90.0f, 127},
      {-180.0f, 0.0f, -0.5f, 254},
      {-180.0f, 0.0f, nan, 0},
      {-180.0f, 0.0f, inf, 255},
      {-180.0f, 0.0f, -inf, 0},
      {-100.0f, -20.0f, -60.0f, 127},
      {-100.0f, -20.0f, -20.0f, 255},
      {-100.0f, -20.0f, -100.0f, 0},
      // Bounds that are not numbers: NaN levels and NaN arithmetic read as 0.
      {nan, nan, -90.0f, 0},
      {nan, nan, nan, 0},
      {-180.0f, nan, -90.0f, 0},
      {nan, 0.0f, -90.0f, 0},
      {-inf, 0.0f, -90.0f, 0},
      {-180.0f, inf, -90.0f, 0},
  };
  for (const IntensityCase& c : cases) {
    waterfall.SetdBLimits(c.min, c.max);
    EXPECT_EQ(waterfall.dB2intensity(c.dB), c.intensity) << c.dB << " dB in " << c.min << " .. " << c.max;
  }
}

// ---------------------------------------------------------------------------
// Rows in the texture pair
// ---------------------------------------------------------------------------

TEST_F(WaterfallTest, RowsFillTheTexturesFromTheBottomAndTakeTurns) {
  constexpr int columns = 16;
  Waterfall waterfall(columns, lines, 30.0f, 60.0f);
  ASSERT_TRUE(waterfall.Ready());
  const GLuint first = waterfall.Texture(0);
  const GLuint second = waterfall.Texture(1);

  // The first row goes to row 127 of textures[1]; textures[0] is previous.
  Insert(waterfall, columns, LevelFor(1), LevelFor(254));
  EXPECT_EQ(waterfall.CurrentTexture(), second);
  EXPECT_EQ(waterfall.PreviousTexture(), first);
  ExpectOnlyRow(ReadTexture(second, columns), columns, 127, 1, 254);
  ExpectOnlyRow(ReadTexture(first, columns), columns, -1, 0, 0);

  // Row j of a texture climbs to texture row 127 - j.
  for (int j = 1; j < lines; ++j) {
    Insert(waterfall, columns, LevelFor(j + 1), LevelFor(254 - j));
  }
  const std::vector<std::uint8_t> full = ReadTexture(second, columns);
  for (int j = 0; j < lines; ++j) {
    ExpectRow(full, columns, 127 - j, j + 1, 254 - j);
  }

  // The 129th row changes turns and lands in row 127 of textures[0].
  Insert(waterfall, columns, LevelFor(200), LevelFor(100));
  EXPECT_EQ(waterfall.CurrentTexture(), first);
  ExpectOnlyRow(ReadTexture(first, columns), columns, 127, 200, 100);

  // By the 257th row textures[1] comes back, cleared of its old rows.
  for (int j = 1; j < lines; ++j) {
    Insert(waterfall, columns, LevelFor(50), LevelFor(50));
  }
  Insert(waterfall, columns, LevelFor(7), LevelFor(9));
  EXPECT_EQ(waterfall.CurrentTexture(), second);
  ExpectOnlyRow(ReadTexture(second, columns), columns, 127, 7, 9);
}

// ---------------------------------------------------------------------------
// Scrolling
// ---------------------------------------------------------------------------

struct RateCase {
  const char* name;
  float frameRate;
  float scrollRate;  // rows per frame at 30 rows a second
  float maxLag;
  friend void PrintTo(const RateCase& c, std::ostream* out) { *out << c.name; }
};

class WaterfallScroll : public WaterfallTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(WaterfallScroll, FollowsTheRowsSmoothlyWithinTheLagBound) {
  const RateCase& c = GetParam();
  constexpr int columns = 8;
  Target(16, lines);
  Waterfall waterfall(columns, lines, 30.0f, c.frameRate);
  ASSERT_TRUE(waterfall.Ready());
  EXPECT_FLOAT_EQ(waterfall.ScrollRate(), c.scrollRate);
  EXPECT_EQ(waterfall.MaxLag(), c.maxLag);
  const float rate = waterfall.ScrollRate();
  const int fps = static_cast<int>(c.frameRate);

  // Rows arrive at 30 a second; the scroll position used by each frame
  // must advance by the rate, across every exchange of the textures.
  int inserted = 0;
  float previous = 0.0f;
  for (int frame = 0; frame < 3 * fps * lines / 30; ++frame) {
    while (inserted < 1 + frame * 30 / fps) {
      Insert(waterfall, columns, -180.0f, -180.0f);
      ++inserted;
    }
    waterfall.Render(glm::vec4(1.0f), glm::vec4(1.0f));
    const float used = waterfall.ScrollPosition() - rate;
    ASSERT_LE(std::fabs(static_cast<float>(waterfall.RowsFilled()) - used), c.maxLag + 1e-3f)
        << "frame " << frame;
    if (frame > 0) {
      float step = used - previous;
      if (step < -lines / 2) {
        step += lines;  // the textures changed turns
      }
      ASSERT_NEAR(step, rate, 1e-3f) << "frame " << frame;
    }
    previous = used;
  }

  // Rows stop: the picture stops after at most maxLag rows.
  for (int frame = 0; frame < 4 * static_cast<int>(c.maxLag / rate) + 4; ++frame) {
    waterfall.Render(glm::vec4(1.0f), glm::vec4(1.0f));
  }
  EXPECT_NEAR(waterfall.ScrollPosition() - rate, waterfall.RowsFilled() + c.maxLag, 1e-3f);

  // A burst of rows that leaves the view more than maxLag behind (the
  // position kept is already a frame ahead): it jumps to maxLag behind.
  const int burst = static_cast<int>(std::ceil(2.0f * c.maxLag + rate)) + 1;
  for (int i = 0; i < burst; ++i) {
    Insert(waterfall, columns, -180.0f, -180.0f);
  }
  waterfall.Render(glm::vec4(1.0f), glm::vec4(1.0f));
  EXPECT_NEAR(waterfall.ScrollPosition() - rate, waterfall.RowsFilled() - c.maxLag, 1e-3f);
}

// The same scrolling seen on screen: a single bright row moves down the
// band by the scroll rate every frame, also when the textures change turns.
TEST_P(WaterfallScroll, ABrightRowMovesDownTheBandByTheRateEachFrame) {
  const RateCase& c = GetParam();
  // Magnified both ways (two pixels per texel), so the texture is filtered
  // linearly and a row between pixel rows shows as such.
  constexpr int columns = 32;
  Target(64, 2 * lines);
  Waterfall waterfall(columns, lines, 30.0f, c.frameRate);
  ASSERT_TRUE(waterfall.Ready());
  const float rate = waterfall.ScrollRate();
  const int fps = static_cast<int>(c.frameRate);

  int inserted = 0;
  int measured = 0;
  float previousCentre = -1.0f;
  for (int frame = 0; frame < (lines + 64 + 16) * fps / 30; ++frame) {
    while (inserted < 1 + frame * 30 / fps) {
      Insert(waterfall, columns, inserted == 64 ? 0.0f : -180.0f, -180.0f);
      ++inserted;
    }
    ClearBlack();
    waterfall.Render(glm::vec4(1.0f, 1.0f, 1.0f, 1.0f), glm::vec4(0.0f));
    const Image image(W, H);
    float weight = 0.0f;
    float moment = 0.0f;
    for (int row = 0; row < H; ++row) {
      const float red = image.at(W / 2, row)[0];
      weight += red;
      moment += red * (static_cast<float>(row) + 0.5f);
    }
    // Only while the row is whole inside the band.
    const float centre = weight > 0.0f ? moment / weight : -1.0f;
    if (centre < 4.0f || centre > H - 4.0f || std::fabs(weight - 2.0f * 255.0f) > 8.0f) {
      previousCentre = -1.0f;
      continue;
    }
    if (previousCentre >= 0.0f) {
      ASSERT_NEAR(previousCentre - centre, 2.0f * rate, 0.05f) << "frame " << frame;
      ++measured;
    }
    previousCentre = centre;
  }
  EXPECT_GT(static_cast<float>(measured), (lines - 8) / rate - 4.0f);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, WaterfallScroll,
                         ::testing::Values(RateCase{"At30fps", 30.0f, 1.0f, 1.0f},
                                           RateCase{"At60fps", 60.0f, 0.5f, 1.0f},
                                           RateCase{"At144fps", 144.0f, 30.0f / 144.0f, 1.0f},
                                           RateCase{"At7fps", 7.0f, 30.0f / 7.0f, 5.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaterfallTest, AFrameRateThatIsNotPositiveScrollsOneRowPerFrame) {
  for (const float frameRate : {0.0f, -60.0f, nan, inf}) {
    Waterfall waterfall(8, lines, 30.0f, frameRate);
    ASSERT_TRUE(waterfall.Ready());
    EXPECT_EQ(waterfall.ScrollRate(), 1.0f) << frameRate << " fps";
    EXPECT_EQ(waterfall.MaxLag(), 1.0f) << frameRate << " fps";
  }
}

// ---------------------------------------------------------------------------
// What the band shows
// ---------------------------------------------------------------------------

struct ColourCase {
  const char* name;
  float left, right;  // dB
  std::array<int, 3> rgb;
  friend void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }
};

class WaterfallColours : public WaterfallTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(WaterfallColours, ChannelsAreTintedWithTheirColoursAndAdded) {
  const ColourCase& c = GetParam();
  constexpr int columns = 64;
  Target(64, lines);
  Waterfall waterfall(columns, lines, 30.0f, 30.0f);
  // More than a texture's worth, so both strips are filled.
  for (int i = 0; i < lines + 2; ++i) {
    Insert(waterfall, columns, c.left, c.right);
  }
  waterfall.Render(glm::vec4(1.0f, 0.5f, 0.0f, 1.0f), glm::vec4(0.0f, 0.5f, 1.0f, 1.0f));
  const Image image(W, H);
  for (int row = 0; row < H; ++row) {
    for (int x : {0, W / 2, W - 1}) {
      const auto p = image.at(x, row);
      ASSERT_NEAR(p[0], c.rgb[0], 1) << "row " << row << " x " << x;
      ASSERT_NEAR(p[1], c.rgb[1], 1) << "row " << row << " x " << x;
      ASSERT_NEAR(p[2], c.rgb[2], 1) << "row " << row << " x " << x;
      ASSERT_EQ(p[3], 255) << "row " << row << " x " << x;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, WaterfallColours,
                         ::testing::Values(ColourCase{"LeftOnly", 0.0f, -180.0f, {255, 128, 0}},
                                           ColourCase{"RightOnly", -180.0f, 0.0f, {0, 128, 255}},
                                           ColourCase{"BothFull", 0.0f, 0.0f, {255, 255, 255}},
                                           ColourCase{"Silence", -180.0f, -180.0f, {0, 0, 0}},
                                           ColourCase{"NotANumber", nan, nan, {0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaterfallTest, ARangeChangeAffectsOnlyLaterRows) {
  constexpr int columns = 64;
  Target(64, lines);
  Waterfall waterfall(columns, lines, 30.0f, 30.0f);
  for (int i = 0; i < 64; ++i) {
    Insert(waterfall, columns, -90.0f, -180.0f);  // half level in the default range
  }
  waterfall.SetdBLimits(-180.0f, -90.0f);
  for (int i = 0; i < 64; ++i) {
    Insert(waterfall, columns, -90.0f, -180.0f);  // full level in the new one
  }
  waterfall.Render(glm::vec4(1.0f), glm::vec4(0.0f));
  const Image image(W, H);
  // The view trails the newest row by one: the top pixel row shows the
  // second newest. Above the middle the later rows, below it the earlier.
  for (int row = 65; row < H; ++row) {
    EXPECT_EQ(image.at(W / 2, row)[0], 255) << "row " << row;
  }
  for (int row = 1; row <= 64; ++row) {
    EXPECT_NEAR(image.at(W / 2, row)[0], 127, 1) << "row " << row;
  }
}

struct AxisCase {
  const char* name;
  bool log;
  float viewWidth;
  bool logFirst;  // shown on the logarithmic axis before the change
  // Viewport widths before and after, and its left edge after: pixels;
  // 0 is the whole target.
  int widthFirst = 0;
  int left = 0;
  int width = 0;
  friend void PrintTo(const AxisCase& c, std::ostream* out) { *out << c.name; }
};

class WaterfallAxis : public WaterfallTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(WaterfallAxis, EveryRowInViewMovesToTheNewPositionsAtOnce) {
  const AxisCase& c = GetParam();
  constexpr int columns = 32;
  Target(128, lines);
  Waterfall waterfall(columns, lines, 30.0f, 30.0f);
  // Bin 1 alone lit, in every row.
  std::vector<float> left(columns, -180.0f);
  left[1] = 0.0f;
  const std::vector<float> right(columns, -180.0f);
  for (int i = 0; i < lines + 2; ++i) {
    waterfall.InsertLine(left.data(), right.data());
  }
  // Drawn once before the change; no row is inserted after it.
  const int width = c.width > 0 ? c.width : W;
  glViewport(0, 0, c.widthFirst > 0 ? c.widthFirst : W, H);
  waterfall.InitializeFrequency(c.logFirst);
  waterfall.Render(glm::vec4(1.0f), glm::vec4(0.0f));
  ClearBlack();
  glViewport(c.left, 0, width, H);
  // Only what changes is set again: a new viewport alone is noticed too.
  if (c.log != c.logFirst) {
    waterfall.InitializeFrequency(c.log);
  }
  if (c.viewWidth != 1.0f) {
    waterfall.SetViewWidth(c.viewWidth);
  }
  waterfall.Render(glm::vec4(1.0f), glm::vec4(0.0f));
  glViewport(0, 0, W, H);

  // Brightest in the pixel column that bin 1's place lies in: a column
  // that covers a bin shows its level there, as the spectrum's point does.
  const float x1 = BinPosition(1, columns, c.log);
  const float peak =
      static_cast<float>(c.left) + std::floor(x1 / c.viewWidth * static_cast<float>(width)) + 0.5f;

  const Image image(W, H);
  for (int row = 0; row < H; ++row) {
    int brightest = c.left;
    for (int x = c.left + 1; x < c.left + width; ++x) {
      if (image.at(x, row)[0] > image.at(brightest, row)[0]) {
        brightest = x;
      }
    }
    ASSERT_NEAR(brightest + 0.5f, peak, 1.0f) << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(Axes, WaterfallAxis,
                         ::testing::Values(AxisCase{"Linear", false, 1.0f, false},
                                           AxisCase{"LinearToLogarithmic", true, 1.0f, false},
                                           AxisCase{"LinearHalfWidth", false, 0.5f, false},
                                           AxisCase{"LogarithmicToLinear", false, 1.0f, true},
                                           // The viewport alone changes: narrower, then moved right.
                                           AxisCase{"LogarithmicNarrower", true, 1.0f, true, 0, 0, 64},
                                           AxisCase{"LogarithmicMoved", true, 1.0f, true, 96, 32, 96}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where a pixel of the linear axis spans more than a texel across, the
// magnifying filter is never used and is set to the minifying one. The
// picture must be the one drawn with the magnifying filter left linear:
// compared pixel for pixel on random rows, on either side of one texel per
// pixel (a pixel that does magnify shows the filter it is given), rows
// stretched down the band or squeezed into it.
struct FilterCase {
  const char* name;
  int columns;
  int width;  // pixels
  int height;
  float viewWidth;
  bool log = false;
  friend void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }
};

class WaterfallFilter : public WaterfallTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(WaterfallFilter, ThePictureIsTheOneTheLinearMagnifyingFilterDraws) {
  const FilterCase& c = GetParam();
  Target(c.width, c.height);
  Waterfall waterfall(c.columns, lines, 30.0f, 30.0f);
  waterfall.InitializeFrequency(c.log);
  waterfall.SetViewWidth(c.viewWidth);
  std::vector<float> left(static_cast<size_t>(c.columns));
  std::vector<float> right(static_cast<size_t>(c.columns));
  TestNoise noise(12345u);
  auto level = [&noise] { return -180.0f + 180.0f * noise.Next(); };
  // More than a texture's worth, so both strips show rows.
  for (int i = 0; i < lines + lines / 2; ++i) {
    for (int k = 0; k < c.columns; ++k) {
      left[static_cast<size_t>(k)] = level();
      right[static_cast<size_t>(k)] = level();
    }
    waterfall.InsertLine(left.data(), right.data());
  }
  const glm::vec4 orange(1.0f, 0.5f, 0.0f, 1.0f);
  const glm::vec4 azure(0.0f, 0.5f, 1.0f, 1.0f);
  // Drawn until the scroll rests, so that the two pictures share a place.
  for (int frame = 0; frame < 8 && waterfall.PictureChanges(); ++frame) {
    waterfall.Render(orange, azure);
  }
  ASSERT_FALSE(waterfall.PictureChanges());
  ClearBlack();
  waterfall.Render(orange, azure);
  const Image drawn(W, H);

  for (int i = 0; i < 2; ++i) {
    glBindTexture(GL_TEXTURE_2D, waterfall.Texture(i));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  ClearBlack();
  waterfall.Render(orange, azure);
  const Image linear(W, H);

  int differ = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      differ += drawn.at(x, y) == linear.at(x, y) ? 0 : 1;
    }
  }
  EXPECT_EQ(differ, 0) << "of " << W * H << " pixels";
}

INSTANTIATE_TEST_SUITE_P(
    Spans, WaterfallFilter,
    ::testing::Values(FilterCase{"JustOverATexel", 130, 128, 200, 1.0f},  // 1.016 texels a pixel
                      FilterCase{"TwoTexels", 257, 128, 96, 1.0f},
                      FilterCase{"ZoomedStillOverATexel", 600, 128, 300, 0.5f},  // 2.3
                      FilterCase{"JustUnderATexel", 121, 128, 200, 1.0f},        // 0.95: magnifies
                      FilterCase{"ZoomedIn", 200, 128, 200, 0.25f},              // 0.39
                      FilterCase{"Logarithmic", 600, 128, 200, 1.0f, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Pure tones as the analysis sees them: where a pixel column covers many
// bins, it shows the strongest, so every tone is lit at its level in the
// column of its place, on either axis, at the view's widths and at the
// rates the view analyses (a tone's energy lying in one bin included).
struct ToneCase {
  const char* name;
  double rate;  // Hz
  int width;    // pixels
  bool log;
  friend void PrintTo(const ToneCase& c, std::ostream* out) { *out << c.name; }
};

class WaterfallTones : public WaterfallTest, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(WaterfallTones, EachToneIsLitAtItsLevelInItsColumn) {
  const ToneCase& c = GetParam();
  const int fftSize = static_cast<int>(c.rate / 10.0);
  Spectrum spectrum(fftSize, c.rate, 60.0f, 3, "");
  const int columns = spectrum.BinCount();
  // 5, 7, 10 and 15 kHz at -20 dBFS each, on their bins (f / 10 Hz), and
  // 12345 Hz between two, on the left; the right is silent.
  const double tones[] = {5000.0, 7000.0, 10000.0, 12345.0, 15000.0};
  std::vector<float> samples(static_cast<size_t>(fftSize));
  for (int i = 0; i < fftSize; ++i) {
    double sum = 0.0;
    for (double f : tones) {
      sum += 0.1 * std::sin(2.0 * std::numbers::pi * f * i / c.rate);
    }
    samples[static_cast<size_t>(i)] = static_cast<float>(sum);
  }
  std::vector<float> left(static_cast<size_t>(columns));
  SpectrumProbe::ComputeSpectrum(spectrum, samples, left);
  const std::vector<float> right(static_cast<size_t>(columns), -180.0f);

  Target(c.width, 48);
  Waterfall waterfall(columns, lines, 30.0f, 30.0f);
  waterfall.InitializeFrequency(c.log);
  for (int i = 0; i < lines + lines / 2; ++i) {
    waterfall.InsertLine(left.data(), right.data());
  }
  for (int frame = 0; frame < 8 && waterfall.PictureChanges(); ++frame) {
    ClearBlack();
    waterfall.Render(glm::vec4(1.0f, 0.0f, 0.0f, 1.0f), glm::vec4(0.0f));
  }
  const Image image(W, H);

  for (double f : tones) {
    const double bin = f * fftSize / c.rate;
    const int k = static_cast<int>(std::lround(bin));
    // The level the spectrum shows for the tone: its strongest bin nearby.
    float level = -180.0f;
    for (int j = k - 2; j <= k + 2; ++j) {
      level = std::max(level, left[static_cast<size_t>(j)]);
    }
    const int expected = waterfall.dB2intensity(level);
    const int column = static_cast<int>(std::floor(BinPosition(k, columns, c.log) * static_cast<float>(W)));
    int brightest = 0;
    for (int x = std::max(column - 1, 0); x <= std::min(column + 1, W - 1); ++x) {
      brightest = std::max(brightest, static_cast<int>(image.at(x, H / 2)[0]));
    }
    EXPECT_NEAR(brightest, expected, 1) << f << " Hz at column " << column << ", " << level << " dB";
  }
}

INSTANTIATE_TEST_SUITE_P(Views, WaterfallTones,
                         ::testing::Values(ToneCase{"Log400", 48000.0, 400, true},
                                           ToneCase{"Log800", 48000.0, 800, true},
                                           ToneCase{"Log400At192k", 192000.0, 400, true},
                                           ToneCase{"Linear400At192k", 192000.0, 400, false},
                                           ToneCase{"Linear800", 48000.0, 800, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Failure and OpenGL objects
// ---------------------------------------------------------------------------

TEST_F(WaterfallTest, TooWideATexturePrintsOnceReleasesEverythingAndLeavesTheBandBlack) {
  Target(64, lines);
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  const int columns = maxSize + 1;

  testing::internal::CaptureStdout();
  Waterfall waterfall(columns, lines, 30.0f, 60.0f);
  const std::vector<float> full(static_cast<size_t>(columns), 0.0f);
  for (int i = 0; i < 3; ++i) {
    waterfall.InsertLine(full.data(), full.data());
    waterfall.Render(glm::vec4(1.0f), glm::vec4(1.0f));
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Maximum texture size exceeded.\n");
  EXPECT_FALSE(waterfall.Ready());
  EXPECT_EQ(CountLiveNames(), LiveNames{});
  EXPECT_TRUE(Image(W, H).litBox().empty());
}

TEST_F(WaterfallTest, TheWidestAllowedTextureWorks) {
  Target(64, lines);
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  testing::internal::CaptureStdout();
  Waterfall waterfall(maxSize, lines, 30.0f, 30.0f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(waterfall.Ready());
}

TEST_F(WaterfallTest, DestroyingAWaterfallReleasesEverythingItMade) {
  Target(64, lines);
  {
    Waterfall waterfall(2401, lines, 30.0f, 60.0f);
    ASSERT_TRUE(waterfall.Ready());
    Insert(waterfall, 2401, -20.0f, -40.0f);
    waterfall.InitializeFrequency(true);
    waterfall.Render(glm::vec4(1.0f), glm::vec4(1.0f));
    // One buffer of both strips' corners, the two row textures and the
    // column table, a program for each axis, one vertex array; the shaders
    // go with the programs.
    EXPECT_EQ(CountLiveNames(), (LiveNames{1, 3, 2, 4, 1}));
  }
  EXPECT_EQ(CountLiveNames(), LiveNames{});
}

}  // namespace
}  // namespace korvane::test
