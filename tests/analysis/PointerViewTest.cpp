// The values under the pointer and the held maxima as the Spectrum draws
// them on a real OpenGL context: a tone at -20 dBFS on each channel, the
// pointer on the tone's column, what the read-out says there; the held
// line of a tone that stops, which stays about 2 s and then falls about
// 15 dB a second, and what it looks like.
#include "support/GLTestContext.h"
#include "support/SpectrumProbe.h"
#include "ui/analysis/BinPositions.h"
#include "ui/analysis/PointerReadOut.h"
#include "ui/analysis/ReadOut.h"
#include "ui/analysis/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace korvane::test;

namespace {

using P = SpectrumProbe;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kBand = kHeight / 3;

struct Rate {
  double hz;
  int leftBin;   // the left tone, 1 kHz
  int rightBin;  // the right tone, 5 kHz
};

// Feeds `seconds` of the two tones (or silence) and draws after each hop,
// as the interface does.
void Feed(Spectrum& s, GLFramebuffer& fb, double seconds, bool tone, uint64_t& frame) {
  const int hop = s.FftSize() / s.SlotCount();
  const auto frames = static_cast<uint64_t>(seconds * s.SampleRate());
  for (uint64_t i = 0; i < frames; ++i, ++frame) {
    const double t = static_cast<double>(frame) / s.SampleRate();
    const float left = tone ? 0.1f * static_cast<float>(std::sin(6.283185307179586 * 1000.0 * t)) : 0.0f;
    const float right = tone ? 0.1f * static_cast<float>(std::sin(6.283185307179586 * 5000.0 * t)) : 0.0f;
    s.EvaluateSample(left, right);
    if ((frame + 1) % static_cast<uint64_t>(hop) == 0) {
      fb.bind();
      s.Render();
    }
  }
}

// The column where the curve draws a bin.
int ColumnOf(const Spectrum& s, int bin, bool log) {
  return static_cast<int>(std::floor(BinPosition(bin, s.BinCount(), log) * kWidth / s.ViewWidth()));
}

std::vector<std::string> Lines(const Spectrum& s) {
  std::vector<std::string> lines;
  const PointerReadOut& readOut = P::ReadOut(s);
  for (int i = 0; i < readOut.LineCount(); ++i) {
    lines.emplace_back(readOut.LineText(i));
  }
  return lines;
}

float Level(const std::string& line) { return std::strtof(line.c_str(), nullptr); }

}  // namespace

class PointerView : public GLTest, public ::testing::WithParamInterface<bool> {};

// On the tone's column the read-out names that column's frequency and
// note, each channel's level there within 1 dB of what it is, and the level
// of the pointer's height; over the waterfall band the same but the
// height; while dragging the frequency alone; over the trace band nothing.
TEST_P(PointerView, ReadsTheToneOnItsColumn) {
  const bool log = GetParam();
  for (const Rate rate : {Rate{44100.0, 100, 500}, Rate{48000.0, 100, 500}, Rate{96000.0, 100, 500}}) {
    SCOPED_TRACE(std::to_string(rate.hz) + (log ? " Hz, logarithmic" : " Hz, linear"));
    Spectrum s(static_cast<int>(rate.hz / 10.0), rate.hz, 60.0f, 3, KORVANE_BUNDLE_DIR);
    s.GLInit();
    s.SetFrequency(log);
    s.SetWidth(static_cast<float>(rate.hz / 2.0));
    GLFramebuffer fb(kWidth, kHeight);
    uint64_t frame = 0;
    Feed(s, fb, 0.3, true, frame);

    const struct {
      int bin;
      int leftDb;  // the tone's level on each channel at that column, roughly
      int rightDb;
    } columns[] = {{rate.leftBin, -20, -200}, {rate.rightBin, -200, -20}};
    for (const auto& c : columns) {
      const int column = ColumnOf(s, c.bin, log);
      // The spectrum band's middle row: -90 dB on the default range.
      s.SetPointer(column + 0.5, kHeight / 2.0, false);
      fb.bind();
      s.Render();
      const std::vector<std::string> lines = Lines(s);
      ASSERT_EQ(lines.size(), 5u);
      const readout::Axis axis{log, s.ViewWidth(), s.BinCount(), s.SampleRate(), s.FftSize()};
      char expected[32];
      readout::FormatFrequency(expected, sizeof expected, readout::ColumnFrequency(axis, column, kWidth));
      EXPECT_EQ(lines[0], expected);
      EXPECT_NE(lines[1].find(" ct"), std::string::npos) << lines[1];
      if (c.leftDb == -20) {
        EXPECT_NEAR(Level(lines[2]), -20.0f, 1.0f) << lines[2];
        EXPECT_LT(Level(lines[3]), -60.0f) << lines[3];
      } else {
        EXPECT_LT(Level(lines[2]), -60.0f) << lines[2];
        EXPECT_NEAR(Level(lines[3]), -20.0f, 1.0f) << lines[3];
      }
      EXPECT_NEAR(Level(lines[4]), -90.0f, 1.0f) << lines[4];
      EXPECT_EQ(P::ReadOut(s).LineInk(2), PointerReadOut::kLeft);
      EXPECT_EQ(P::ReadOut(s).LineInk(3), PointerReadOut::kRight);
      EXPECT_EQ(P::ReadOut(s).LineInk(4), PointerReadOut::kLevel);

      // The cursor: the pointer's column is pale yellow in both bands.
      const auto spectrumPixel = gl->pixel(column, kBand + 5);
      const auto waterfallPixel = gl->pixel(column, 5);
      EXPECT_GT(spectrumPixel[0], 150);
      EXPECT_LT(spectrumPixel[2], spectrumPixel[0] - 40);
      EXPECT_GT(waterfallPixel[0], 150);

      // Over the waterfall band: no level of the height.
      s.SetPointer(column + 0.5, kHeight - 20.0, false);
      fb.bind();
      s.Render();
      EXPECT_EQ(Lines(s).size(), 4u);
      // Dragging: the frequency alone.
      s.SetPointer(column + 0.5, kHeight / 2.0, true);
      fb.bind();
      s.Render();
      EXPECT_EQ(Lines(s), std::vector<std::string>{expected});
    }
    // Over the trace band, and once the pointer has left: no cursor.
    for (const bool over : {true, false}) {
      P::ReadOut(s).Clear();
      if (over) {
        s.SetPointer(400.5, 20.0, false);
      } else {
        s.ClearPointer();
      }
      fb.bind();
      s.Render();
      EXPECT_EQ(P::ReadOut(s).LineCount(), 0);
    }
    s.GLDestroy();
  }
}

// In a target that keeps its pixels, a frame where only the pointer moved
// draws again the columns the last cursor and read-out covered, and
// nothing else of the spectrum band: the band is then the same, pixel for
// pixel, as the whole band drawn again under the new pointer, wherever the
// read-out sat (either side of the pointer, above or below it, over the
// waterfall band), while dragging, once the pointer has left, and with
// labels twice as large.
TEST_P(PointerView, MovingPointerLeavesTheBandAsDrawnWhole) {
  const bool log = GetParam();
  for (const float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    Spectrum s(4800, 48000.0, 60.0f, 3, KORVANE_BUNDLE_DIR);
    s.SetScale(scale);
    s.SetKeptTarget(true);
    s.GLInit();
    s.SetFrequency(log);
    s.SetWidth(24000.0f);
    s.SetPeakHold(true);
    GLFramebuffer fb(kWidth, kHeight);
    uint64_t frame = 0;
    Feed(s, fb, 0.3, true, frame);

    const auto band = [&] { return gl->readPixels(0, kBand, kWidth, kBand); };
    // Each with a column far from the last cursor and read-out and from the
    // new ones, marked before the frame: drawn again only if the whole band is.
    const struct {
      double x, y;
      bool dragging;
      bool over;
      int mark;
    } moves[] = {{100.5, 300.0, false, true, 700}, {600.5, 250.0, false, true, 760},
                 {790.5, 395.0, false, true, 200}, {5.5, 205.0, false, true, 400},
                 {300.5, 550.0, false, true, 600}, {400.5, 300.0, true, true, 700},
                 {420.5, 320.0, false, true, 100}, {0.0, 0.0, false, false, 100}};
    const int markY = kBand + kBand / 2;
    const auto paint = [&](int x, const std::array<uint8_t, 4>& rgba) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(x, markY, 1, 1);
      glClearColor(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
    };
    for (const auto& m : moves) {
      SCOPED_TRACE(std::to_string(m.x) + ", " + std::to_string(m.y) + (m.dragging ? ", dragging" : ""));
      fb.bind();
      const std::array<uint8_t, 4> was = gl->pixel(m.mark, markY);
      paint(m.mark, {1, 254, 3, 255});
      if (m.over) {
        s.SetPointer(m.x, m.y, m.dragging);
      } else {
        s.ClearPointer();
      }
      s.Render();
      EXPECT_EQ(gl->pixel(m.mark, markY), (std::array<uint8_t, 4>{1, 254, 3, 255}))
          << "the whole band was drawn again";
      paint(m.mark, was);
      const std::vector<uint8_t> mended = band();
      s.InvalidateBand(ViewCache::Spectrum);
      fb.bind();
      s.Render();
      const std::vector<uint8_t> whole = band();
      ASSERT_EQ(mended.size(), whole.size());
      int differ = 0;
      for (std::size_t i = 0; i < whole.size(); i += 4) {
        differ += std::equal(&whole[i], &whole[i] + 4, &mended[i]) ? 0 : 1;
      }
      EXPECT_EQ(differ, 0) << "pixels of the spectrum band that differ from the band drawn whole";
    }
    s.GLDestroy();
  }
}

INSTANTIATE_TEST_SUITE_P(Axes, PointerView, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Logarithmic" : "Linear");
                         });

// The first column of the linear axis reads 0 Hz and names no note.
TEST_F(GLTest, FirstLinearColumnReadsZeroHertz) {
  Spectrum s(4800, 48000.0, 60.0f, 3, KORVANE_BUNDLE_DIR);
  s.GLInit();
  s.SetWidth(24000.0f);
  GLFramebuffer fb(kWidth, kHeight);
  s.SetPointer(0.5, kHeight / 2.0, false);
  s.Render();
  const std::vector<std::string> lines = Lines(s);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "0 Hz");
  EXPECT_EQ(lines[1], "-180.0 dB");
  s.GLDestroy();
}

// A tone that stops leaves its held line at the tone's level for about two
// seconds, which then falls at about 15 dB a second; the line is drawn in
// the channel's hue, fainter than the live curve, above the live floor.
TEST_F(GLTest, HeldLineOfAToneThatStops) {
  Spectrum s(4800, 48000.0, 60.0f, 3, KORVANE_BUNDLE_DIR);
  s.GLInit();
  s.SetWidth(24000.0f);
  s.SetPeakHold(true);
  GLFramebuffer fb(kWidth, kHeight);
  uint64_t frame = 0;
  Feed(s, fb, 0.5, true, frame);
  // The point that holds the left tone's bin.
  const int column = ColumnOf(s, 100, false);
  const auto heldAt = [&] {
    float highest = -180.0f;
    const P::Points points = P::PointsOf(s);
    for (int k = 0; k < P::PointCount(s); ++k) {
      const int pixel = static_cast<int>(std::floor(points.x[k] * kWidth / s.ViewWidth()));
      if (std::abs(pixel - column) <= 1) {
        highest = std::max(highest, points.heldLeft[k]);
      }
    }
    return highest;
  };
  // Rows of the spectrum band (OpenGL, from the bottom) at a level.
  const auto rowOf = [](float dB) {
    return kBand + static_cast<int>(std::floor(kBand * (dB + 180.0f) / 180.0f));
  };

  struct Moment {
    double after;  // seconds since the tone stopped (a window later, it is gone from the live curve)
    float dB;
  };
  double elapsed = 0.0;
  for (const Moment m : {Moment{1.0, -20.0f}, Moment{1.8, -20.0f}, Moment{3.1, -20.0f - 15.0f * 1.0f},
                         Moment{4.1, -20.0f - 15.0f * 2.0f}}) {
    Feed(s, fb, m.after - elapsed, false, frame);
    elapsed = m.after;
    SCOPED_TRACE(std::to_string(m.after) + " s after the tone");
    // The window of 0.1 s still held the tone for a while after it stopped.
    EXPECT_NEAR(heldAt(), m.dB, 2.0f);
    EXPECT_LT(P::PointsOf(s).left[0], -150.0f);
    // On screen: the held line's hue near its row, nothing as bright as the live curve's line.
    const int row = rowOf(heldAt());
    int found = 0;
    for (int y = row - 2; y <= row + 2; ++y) {
      for (int x = column - 2; x <= column + 2; ++x) {
        const auto p = gl->pixel(x, y);
        if (p[0] > 60 && p[0] < 160 && p[1] * 10 > p[0] * 3 && p[1] * 10 < p[0] * 7 && p[2] < 20) {
          ++found;
        }
      }
    }
    EXPECT_GT(found, 0) << "no held line near row " << row;
  }
  // Cleared (the reset does it), the line goes at the next frame, even
  // with no new spectrum to bring it.
  Feed(s, fb, 0.5, true, frame);
  ASSERT_NEAR(heldAt(), -20.0f, 2.0f);
  s.ClearPeaks();
  fb.bind();
  s.Render();
  EXPECT_LT(heldAt(), -150.0f);

  // Switched off, no line; switched on again, it starts afresh (once the
  // tone has left the longest window, 0.6 s, of the low end below 1 kHz).
  Feed(s, fb, 0.5, true, frame);
  s.SetPeakHold(false);
  Feed(s, fb, 0.7, false, frame);
  s.SetPeakHold(true);
  Feed(s, fb, 0.1, false, frame);
  EXPECT_LT(heldAt(), -150.0f);
  s.GLDestroy();
}
