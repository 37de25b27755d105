// Line graphs and the filled graph: where their points land for the view
// width, the limits and the count drawn, the two passes of LGraph, the
// brightness of TGraph, the fading band of GraphFill in both its forms (and
// that its columns light the very pixels of its strip), and that each one
// releases what it made.
#include "DrawTestSupport.h"
#include "support/GLTestContext.h"
#include "ui/draw/GraphFill.h"
#include "ui/draw/TGraph.h"
#include "ui/draw/lgraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

enum class Kind { Line, Shaded, Fill, FillColumns };

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Line:
      return "LGraph";
    case Kind::Shaded:
      return "TGraph";
    case Kind::Fill:
      return "GraphFill";
    case Kind::FillColumns:
      return "GraphFillColumns";
  }
  return "?";
}

const glm::vec4 white(1.0f, 1.0f, 1.0f, 1.0f);

// Any of the three classes behind one face, set up to draw in plain white
// with 1-pixel lines at full brightness.
class AnyGraph {
 public:
  AnyGraph(Kind kind, int N) {
    switch (kind) {
      case Kind::Line:
        line = std::make_unique<LGraph>(N);
        line->SetColors(white, white);
        line->SetLineWidths(1.0f, 1.0f);
        break;
      case Kind::Shaded: {
        shaded = std::make_unique<TGraph>(N);
        shaded->SetColors(white, white);
        shaded->SetLineWidths(1.0f, 1.0f);
        const std::vector<float> full(static_cast<size_t>(N), 1.0f);
        shaded->SetValue(full.data(), N);
        break;
      }
      case Kind::Fill:
      case Kind::FillColumns:
        fill = std::make_unique<GraphFill>(
            N, kind == Kind::Fill ? GraphFill::Form::Strip : GraphFill::Form::Columns);
        fill->SetColor(white);
        break;
    }
  }
  void SetLimits(float upper, float lower) {
    if (line) line->SetLimits(upper, lower);
    if (shaded) shaded->SetLimits(upper, lower);
    if (fill) fill->SetLimits(upper, lower);
  }
  void SetViewWidth(float width) {
    if (line) line->SetViewWidth(width);
    if (shaded) shaded->SetViewWidth(width);
    if (fill) fill->SetViewWidth(width);
  }
  void SetX(const float* x, int n) {
    if (line) line->SetX(x, n);
    if (shaded) shaded->SetX(x, n);
    if (fill) fill->SetX(x, n);
  }
  void Draw(const float* y, int n) {
    if (line) line->Draw(y, n);
    if (shaded) shaded->Draw(y, n);
    if (fill) fill->Draw(y, n);
  }

 private:
  std::unique_ptr<LGraph> line;
  std::unique_ptr<TGraph> shaded;
  std::unique_ptr<GraphFill> fill;
};

class GraphTest : public DrawTest {};

// ---------------------------------------------------------------------------
// Horizontal extent: even spacing, view width, SetX and the count drawn
// ---------------------------------------------------------------------------

struct ExtentCase {
  const char* name;
  int N;
  int n;                 // count passed to Draw
  std::vector<float> x;  // passed to SetX when not empty
  float viewWidth;
  float rightEdge;  // expected right end, fraction of the viewport; 0 = nothing drawn
  friend void PrintTo(const ExtentCase& c, std::ostream* out) { *out << c.name; }
};

class GraphExtent : public GraphTest, public ::testing::WithParamInterface<std::tuple<Kind, ExtentCase>> {};

TEST_P(GraphExtent, PointsSpanFromTheLeftEdgeToTheirLastX) {
  const auto& [kind, c] = GetParam();
  constexpr int W = 200;
  constexpr int H = 101;
  Target(W, H);
  AnyGraph graph(kind, c.N);
  graph.SetLimits(1.0f, -1.0f);
  graph.SetViewWidth(c.viewWidth);
  if (!c.x.empty()) {
    graph.SetX(c.x.data(), static_cast<int>(c.x.size()));
  }
  // Room for counts beyond N: the graph must not read or write past N.
  const std::vector<float> y(static_cast<size_t>(std::max(c.n, c.N) + 8), 0.1f);
  graph.Draw(y.data(), c.n);

  // y = 0.1 is row 55 of 101; a band reaches down from there.
  const Image image(W, H);
  const int row = kind == Kind::Fill || kind == Kind::FillColumns ? 30 : 55;
  const std::set<int> lit = image.litColumns(row, 0, W - 1);
  if (c.rightEdge == 0.0f) {
    EXPECT_TRUE(lit.empty()) << KindName(kind);
    return;
  }
  ASSERT_FALSE(lit.empty()) << KindName(kind);
  EXPECT_LE(*lit.begin(), 1) << KindName(kind);
  const float right = c.rightEdge * W;
  EXPECT_GE(*lit.rbegin(), static_cast<int>(right) - 2) << KindName(kind);
  EXPECT_LE(*lit.rbegin(), static_cast<int>(right)) << KindName(kind);
  // No gaps: one continuous curve or band.
  EXPECT_EQ(static_cast<int>(lit.size()), *lit.rbegin() - *lit.begin() + 1) << KindName(kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GraphExtent,
    ::testing::Combine(::testing::Values(Kind::Line, Kind::Shaded, Kind::Fill, Kind::FillColumns),
                       ::testing::Values(ExtentCase{"EvenSpacingFillsTheWidth", 5, 5, {}, 1.0f, 1.0f},
                                         ExtentCase{"WiderViewShowsHalf", 5, 5, {}, 2.0f, 0.5f},
                                         ExtentCase{"FewerPointsDrawnStopHalfway", 5, 3, {}, 1.0f, 0.5f},
                                         ExtentCase{
                                             "SetXPlacesThePoints", 4, 3, {0.0f, 0.1f, 0.25f}, 1.0f, 0.25f},
                                         ExtentCase{"CountAboveNDrawsN", 5, 50, {}, 1.0f, 1.0f},
                                         ExtentCase{"NegativeCountDrawsNothing", 5, -3, {}, 1.0f, 0.0f})),
    [](const auto& info) {
      return std::string(KindName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

// ---------------------------------------------------------------------------
// Vertical placement by the limits
// ---------------------------------------------------------------------------

struct RowCase {
  float value;  // dB
  int row;      // -1: clipped away
};

class LineRows : public GraphTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(LineRows, LimitsZeroToMinus180PutEachValueOnItsRow) {
  // Values off the pixel edges, where the rasteriser might pick either row.
  const RowCase cases[] = {{-0.5f, 179},  {-179.5f, 0}, {-90.25f, 89},
                           {-45.7f, 134}, {10.0f, -1},  {-190.0f, -1}};
  constexpr int W = 64;
  constexpr int H = 180;
  Target(W, H);
  AnyGraph graph(GetParam(), 2);
  graph.SetLimits(0.0f, -180.0f);
  for (const RowCase& c : cases) {
    ClearBlack();
    const float y[2] = {c.value, c.value};
    graph.Draw(y, 2);
    const std::set<int> rows = Image(W, H).litRows(W / 2, 0, H - 1);
    if (c.row < 0) {
      EXPECT_TRUE(rows.empty()) << c.value << " dB";
    } else {
      EXPECT_EQ(rows, std::set<int>{c.row}) << c.value << " dB";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LineRows, ::testing::Values(Kind::Line, Kind::Shaded),
                         [](const auto& info) { return std::string(KindName(info.param)); });

// ---------------------------------------------------------------------------
// LGraph's two passes, TGraph's brightness
// ---------------------------------------------------------------------------

TEST_F(GraphTest, LGraphDrawsAWideFirstPassUnderANarrowSecondPass) {
  constexpr int W = 100;
  constexpr int H = 101;
  Target(W, H);
  LGraph graph(3);
  graph.SetColors(glm::vec4(1.0f, 0.0f, 0.0f, 1.0f), glm::vec4(0.0f, 1.0f, 0.0f, 1.0f));
  graph.SetLineWidths(5.0f, 1.0f);
  const float y[3] = {0.0f, 0.0f, 0.0f};  // row 50, centred on the pixel
  graph.Draw(y, 3);

  const Image image(W, H);
  using Rgba = std::array<std::uint8_t, 4>;
  for (int row = 45; row <= 55; ++row) {
    Rgba expected{0, 0, 0, 0};
    if (row == 50) {
      expected = Rgba{0, 255, 0, 255};
    } else if (row >= 48 && row <= 52) {
      expected = Rgba{255, 0, 0, 255};
    }
    EXPECT_EQ(image.at(W / 2, row), expected) << "row " << row;
  }
  GLfloat width = 0.0f;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 1.0f);  // the second pass's width stays set
}

TEST_F(GraphTest, TGraphScalesTheColourByTheValueAlongTheLine) {
  constexpr int W = 200;
  constexpr int H = 101;
  Target(W, H);
  TGraph graph(2);
  // The first pass in black adds nothing: the second alone shows the value.
  const glm::vec4 halfAlphaBlack(0.0f, 0.0f, 0.0f, 0.5f);
  const glm::vec4 halfAlphaWhite(1.0f, 1.0f, 1.0f, 0.5f);
  graph.SetColors(halfAlphaBlack, halfAlphaWhite);
  graph.SetLineWidths(1.0f, 1.0f);
  const float y[2] = {0.0f, 0.0f};

  // A value of 0 is black, with the colour's alpha.
  const float dark[2] = {0.0f, 0.0f};
  graph.SetValue(dark, 2);
  graph.Draw(y, 2);
  const Image black(W, H);
  EXPECT_EQ(black.at(W / 2, 50), (std::array<std::uint8_t, 4>{0, 0, 0, 128}));

  // From 0 at the left to 1 at the right, interpolated in between.
  ClearBlack();
  const float ramp[2] = {0.0f, 1.0f};
  graph.SetValue(ramp, 2);
  graph.Draw(y, 2);
  const Image image(W, H);
  for (const float at : {0.25f, 0.5f, 0.75f}) {
    const int x = static_cast<int>(at * W);
    const float expected = (static_cast<float>(x) + 0.5f) / W * 255.0f;
    EXPECT_NEAR(image.at(x, 50)[0], expected, 3.0f) << "x " << x;
    EXPECT_EQ(image.at(x, 50)[3], 128) << "x " << x;
  }
}

// ---------------------------------------------------------------------------
// GraphFill's band
// ---------------------------------------------------------------------------

struct BandCase {
  const char* name;
  float value;  // dB, the curve
  int top;      // highest band row
  int bottom;   // lowest band row
  friend void PrintTo(const BandCase& c, std::ostream* out) { *out << c.name; }
};

class FillBand : public GraphTest,
                 public ::testing::WithParamInterface<std::tuple<GraphFill::Form, BandCase>> {};

TEST_P(FillBand, Is90dBDeepAndFadesFromTheFillColourToBlack) {
  const auto& [form, c] = GetParam();
  constexpr int W = 64;
  constexpr int H = 180;
  Target(W, H);
  GraphFill fill(4, form);
  const glm::vec4 colour(1.0f, 0.5f, 0.25f, 0.3f);
  fill.SetColor(colour);
  fill.SetLimits(0.0f, -180.0f);
  const float y[4] = {c.value, c.value, c.value, c.value};
  fill.Draw(y, 4);

  const Image image(W, H);
  for (int row = 0; row < H; ++row) {
    const auto p = image.at(W / 2, row);
    if (row > c.top || row < c.bottom) {
      EXPECT_EQ(p, (std::array<std::uint8_t, 4>{0, 0, 0, 0})) << "row " << row;
      continue;
    }
    // Linear from 1 at the curve to 0 at the band's lower edge, 90 rows down.
    const float shade = (static_cast<float>(row) + 0.5f - static_cast<float>(c.top + 1 - 90)) / 90.0f;
    EXPECT_NEAR(p[0], 255.0f * shade * colour.r, 2.0f) << "row " << row;
    EXPECT_NEAR(p[1], 255.0f * shade * colour.g, 2.0f) << "row " << row;
    EXPECT_NEAR(p[2], 255.0f * shade * colour.b, 2.0f) << "row " << row;
    EXPECT_EQ(p[3], 255) << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Curves, FillBand,
    ::testing::Combine(::testing::Values(GraphFill::Form::Strip, GraphFill::Form::Columns),
                       ::testing::Values(BandCase{"Minus20dB", -20.0f, 159, 70},
                                         BandCase{"AtTheUpperLimit", 0.0f, 179, 90},
                                         BandCase{"PartlyBelowTheLowerLimit", -120.0f, 59, 0})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param) == GraphFill::Form::Strip ? "Strip_" : "Columns_") +
             std::get<1>(info.param).name;
    });

// The columns light the strip's pixels, as brightly: two channels' curves
// added over each other as the view adds them, into a viewport that is a
// band of a larger target, against the strip drawn the same way.
struct FormsCase {
  const char* name;
  int width;
  int height;  // of the band; the target is three bands high
  int points;
  float viewWidth;
  enum class Curve { Noise, Steps, Zigzag, OutOfRange } curve;
  bool logSpacing;  // x crowded towards the right, as the logarithmic axis puts the bins
  friend void PrintTo(const FormsCase& c, std::ostream* out) { *out << c.name; }
};

class FillForms : public GraphTest, public ::testing::WithParamInterface<FormsCase> {};

// Where two pictures first differ, or nothing.
std::string FirstDifference(const Image& a, const Image& b) {
  for (int row = 0; row < a.height(); ++row) {
    for (int column = 0; column < a.width(); ++column) {
      if (a.at(column, row) != b.at(column, row)) {
        return "column " + std::to_string(column) + " row " + std::to_string(row);
      }
    }
  }
  return "";
}

std::vector<float> FormsCurve(const FormsCase& c, int channel) {
  std::vector<float> y(static_cast<size_t>(c.points));
  TestNoise noise(777u + static_cast<std::uint32_t>(channel));
  for (int i = 0; i < c.points; ++i) {
    const float r = noise.Next();
    float v = 0.0f;
    switch (c.curve) {
      case FormsCase::Curve::Noise:
        v = -100.0f + 40.0f * r - 30.0f * static_cast<float>(channel);
        break;
      case FormsCase::Curve::Steps:
        v = (i / 7) % 2 == 0 ? -30.0f : -150.0f;
        break;
      case FormsCase::Curve::Zigzag:
        v = i % 2 == 0 ? -10.0f - 5.0f * r : -170.0f + 5.0f * r;
        break;
      case FormsCase::Curve::OutOfRange:
        v = i % 5 == 0 ? 40.0f : (i % 5 == 1 ? -400.0f : (i % 5 == 2 ? 1.0e30f : -60.0f * r));
        if (i == c.points / 2) v = std::nanf("");
        break;
    }
    y[static_cast<size_t>(i)] = v;
  }
  return y;
}

TEST_P(FillForms, ColumnsLightTheStripsPixels) {
  const FormsCase& c = GetParam();
  Target(c.width, 3 * c.height);
  std::vector<float> x(static_cast<size_t>(c.points));
  for (int i = 0; i < c.points; ++i) {
    const double t = static_cast<double>(i) / (c.points - 1);
    x[static_cast<size_t>(i)] = static_cast<float>(c.logSpacing ? std::log10(1.0 + 9.0 * t) : t);
  }
  const glm::vec4 colours[2] = {glm::vec4(0.5f, 0.25f, 0.0f, 1.0f), glm::vec4(0.0f, 0.25f, 0.5f, 1.0f)};
  const std::vector<float> curves[2] = {FormsCurve(c, 0), FormsCurve(c, 1)};
  // prepared: the columns made before the frame's first draw (a clear here),
  // as the view makes them; else when each curve is drawn.
  auto draw = [&](GraphFill::Form form, bool prepared = false) {
    GraphFill fill(c.points, form);
    fill.SetLimits(0.0f, -180.0f);
    fill.SetViewWidth(c.viewWidth);
    fill.SetX(x.data(), c.points);
    if (prepared) {
      const GLint band[4] = {0, c.height, c.width, c.height};
      fill.Prepare(curves[0].data(), curves[1].data(), c.points, band);
    }
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glViewport(0, 0, c.width, 3 * c.height);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(0, c.height, c.width, c.height);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    for (int channel = 0; channel < 2; ++channel) {
      fill.SetColor(colours[channel]);
      fill.Draw(curves[channel].data(), c.points);
    }
    glDisable(GL_BLEND);
    glViewport(0, 0, c.width, 3 * c.height);
    return Image(c.width, 3 * c.height);
  };
  const Image strip = draw(GraphFill::Form::Strip);
  const Image columns = draw(GraphFill::Form::Columns);
  EXPECT_EQ(FirstDifference(draw(GraphFill::Form::Columns, true), columns), "");
  int lit = 0;     // pixels the strip lights
  int differ = 0;  // pixels that differ at all
  int far = 0;     // pixels whose channels differ by more than a level
  for (int row = 0; row < 3 * c.height; ++row) {
    for (int column = 0; column < c.width; ++column) {
      const auto a = strip.at(column, row);
      const auto b = columns.at(column, row);
      lit += a[0] != 0 || a[1] != 0 || a[2] != 0 ? 1 : 0;
      int most = 0;
      for (int k = 0; k < 3; ++k) {
        most = std::max(most, std::abs(a[k] - b[k]));
      }
      differ += most != 0 ? 1 : 0;
      far += most > 1 ? 1 : 0;
    }
  }
  std::printf("%-28s lit %6d  differ %4d (%.3f %%)  far %d\n", c.name, lit, differ,
              100.0 * differ / std::max(lit, 1), far);
  EXPECT_GT(lit, c.width);
  // The brightness may differ by a level: the strip's is the rasteriser's
  // interpolation across each triangle, the columns' is worked out from the
  // column's curve height, and the two round a value that lies within a few
  // millionths of a half level to either side. Measured: 0.05 to 0.25 % of
  // the lit pixels, none on a curve that is flat over each quad.
  EXPECT_LE(differ, lit / 200);
  // A pixel the one lights and the other does not: where a segment reaches
  // far outside the band the rasteriser clips it to new vertices, and where
  // the curve climbs a hundred rows a column a vertex's last bit moves the
  // edge across a pixel's centre. Measured: none but one pixel of 114,017
  // on noise over more points than columns, and 12 of 18,415 with curves at
  // 1e30 and far below the band.
  EXPECT_LE(far, lit / 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Curves, FillForms,
    ::testing::Values(
        FormsCase{"NoiseOnePointPerColumn", 400, 133, 400, 1.0f, FormsCase::Curve::Noise, false},
        FormsCase{"NoiseMorePointsThanColumns", 1064, 192, 2401, 1.0f, FormsCase::Curve::Noise, false},
        FormsCase{"NoiseLogarithmicSpacing", 800, 200, 2401, 1.0f, FormsCase::Curve::Noise, true},
        FormsCase{"ZoomedStepsPastTheRightEdge", 640, 120, 60, 0.3f, FormsCase::Curve::Steps, false},
        FormsCase{"PointsFarPastTheRightEdge", 320, 90, 50, 1.0e-9f, FormsCase::Curve::Noise, false},
        FormsCase{"SteepZigzagOddHeight", 300, 101, 150, 1.0f, FormsCase::Curve::Zigzag, false},
        FormsCase{"OutOfRangeAndNotANumber", 500, 150, 250, 1.0f, FormsCase::Curve::OutOfRange, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// OpenGL objects
// ---------------------------------------------------------------------------

class GraphObjects : public GraphTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(GraphObjects, DestroyingAGraphReleasesEverythingItMade) {
  Target(32, 32);
  {
    AnyGraph graph(GetParam(), 2401);
    const std::vector<float> y(2401, -60.0f);
    graph.SetX(y.data(), 0);
    graph.Draw(y.data(), 2401);
    EXPECT_GT(CountLiveNames().buffers, 1);
  }
  EXPECT_EQ(CountLiveNames(), LiveNames{});
}

INSTANTIATE_TEST_SUITE_P(Kinds, GraphObjects,
                         ::testing::Values(Kind::Line, Kind::Shaded, Kind::Fill, Kind::FillColumns),
                         [](const auto& info) { return std::string(KindName(info.param)); });

}  // namespace
}  // namespace korvane::test
