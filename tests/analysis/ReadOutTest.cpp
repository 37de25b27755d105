// The read-out's arithmetic: which frequency a column stands for on both
// axes and at the usual sample rates, the nearest note, the texts, and the
// level the curve shows in a column.
#include "ui/analysis/BinPositions.h"
#include "ui/analysis/ReadOut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The axis of the interface's analysis at a rate: a tenth of a second per
// transform, so bins are 10 Hz apart.
readout::Axis AxisAt(double rate, bool log, float viewWidth = 1.0f) {
  const int fftSize = static_cast<int>(rate / 10.0);
  return {log, viewWidth, fftSize / 2 + 1, rate, fftSize};
}

std::string Frequency(double hz) {
  char text[32];
  readout::FormatFrequency(text, sizeof text, hz);
  return text;
}

std::string NoteOf(double hz) {
  readout::Note note{};
  if (!readout::NearestNote(hz, note)) {
    return "none";
  }
  char text[32];
  readout::FormatNote(text, sizeof text, note);
  return text;
}

}  // namespace

TEST(ColumnFrequency, ReadsTheColumnsLeftEdge) {
  struct Case {
    double rate;
    bool log;
    float viewWidth;
    int column;
    int width;
    double hz;
  };
  for (const Case& c : {
           Case{48000.0, false, 1.0f, 0, 800, 0.0},
           Case{48000.0, false, 1.0f, 400, 800, 12000.0},
           Case{48000.0, false, 1.0f, 33, 800, 990.0},
           Case{48000.0, false, 0.5f, 400, 800, 6000.0},
           Case{44100.0, false, 1.0f, 0, 882, 0.0},
           Case{44100.0, false, 1.0f, 441, 882, 11025.0},
           Case{96000.0, false, 0.25f, 100, 1200, 1000.0},
           Case{96000.0, false, 1.0f, 600, 1200, 24000.0},
           // Logarithmic: the left edge stands for half a bin, 5 Hz, the
           // right edge for M bins.
           Case{48000.0, true, 1.0f, 0, 800, 5.0},
           Case{48000.0, true, 1.0f, 800, 800, 5.0 * 4802.0},
           Case{44100.0, true, 1.0f, 0, 800, 5.0},
           Case{44100.0, true, 1.0f, 800, 800, 5.0 * 4412.0},
           Case{96000.0, true, 1.0f, 400, 800, 5.0 * std::sqrt(9602.0)},
       }) {
    EXPECT_NEAR(readout::ColumnFrequency(AxisAt(c.rate, c.log, c.viewWidth), c.column, c.width), c.hz,
                1e-6 * c.hz + 1e-9)
        << c.rate << " Hz, " << (c.log ? "log" : "linear") << ", column " << c.column << " of " << c.width;
  }
}

// The read-out names the frequency of the column where the curve draws a
// bin: the bin's frequency lies in its column, between that column's left
// edge and the next one's.
TEST(ColumnFrequency, AgreesWithWhereTheCurveDrawsEachBin) {
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    for (const bool log : {false, true}) {
      for (const float viewWidth : {1.0f, 0.5f}) {
        const readout::Axis axis = AxisAt(rate, log, viewWidth);
        const int width = 800;
        for (const int bin : {1, 2, 10, 100, 1000, axis.binCount / 3}) {
          const float x = BinPosition(bin, axis.binCount, log);
          const float pixel = x * static_cast<float>(width) / viewWidth;
          if (pixel >= static_cast<float>(width)) {
            continue;  // outside the view
          }
          const int column = static_cast<int>(std::floor(pixel));
          const double hz = 10.0 * bin;
          SCOPED_TRACE(std::to_string(rate) + (log ? " log" : " linear") + " width " +
                       std::to_string(viewWidth) + " bin " + std::to_string(bin));
          EXPECT_LE(readout::ColumnFrequency(axis, column, width), hz * (1.0 + 1e-5));
          EXPECT_GT(readout::ColumnFrequency(axis, column + 1, width), hz * (1.0 - 1e-5));
        }
      }
    }
  }
}

TEST(FormatFrequency, ThreeSignificantFigures) {
  struct Case {
    double hz;
    const char* text;
  };
  for (const Case& c :
       {Case{0.0, "0 Hz"}, Case{-3.0, "0 Hz"}, Case{NAN, "0 Hz"}, Case{5.0, "5.00 Hz"}, Case{96.3, "96.3 Hz"},
        Case{96.349, "96.3 Hz"}, Case{96.35001, "96.4 Hz"}, Case{990.0, "990 Hz"}, Case{999.4, "999 Hz"},
        Case{999.7, "1.00 kHz"}, Case{1000.0, "1.00 kHz"}, Case{1234.5, "1.23 kHz"}, Case{9996.0, "10.0 kHz"},
        Case{12500.0, "12.5 kHz"}, Case{24000.0, "24.0 kHz"}, Case{99960.0, "100 kHz"},
        Case{384000.0, "384 kHz"}}) {
    EXPECT_EQ(Frequency(c.hz), c.text) << c.hz;
  }
}

TEST(NearestNote, NameOctaveAndCents) {
  struct Case {
    double hz;
    const char* text;
  };
  for (const Case& c : {Case{440.0, "A4 0 ct"}, Case{261.6256, "C4 0 ct"}, Case{987.7666, "B5 0 ct"},
                        Case{979.8, "B5 -14 ct"}, Case{1000.0, "B5 +21 ct"}, Case{466.1638, "A#4 0 ct"},
                        Case{452.0, "A4 +47 ct"}, Case{27.5, "A0 0 ct"}, Case{16.3516, "C0 0 ct"},
                        Case{8.1758, "C-1 0 ct"}, Case{5.0, "D#-2 +49 ct"}, Case{24000.0, "F#10 +23 ct"},
                        Case{0.0, "none"}, Case{-10.0, "none"}, Case{INFINITY, "none"}}) {
    EXPECT_EQ(NoteOf(c.hz), c.text) << c.hz;
  }
}

TEST(FormatLevel, OneDecimal) {
  char text[32];
  readout::FormatLevel(text, sizeof text, -20.06f);
  EXPECT_STREQ(text, "-20.1 dB");
  readout::FormatLevel(text, sizeof text, -180.0f);
  EXPECT_STREQ(text, "-180.0 dB");
}

// The curve is the line through the points; a column shows the highest it
// reaches between the column's two edges.
TEST(ColumnLevel, TheHighestTheCurveReachesInTheColumn) {
  const std::vector<float> x = {0.0f, 0.1f, 0.2f, 0.3f};
  const std::vector<float> level = {-100.0f, -20.0f, -60.0f, -80.0f};
  struct Case {
    int column;
    float viewWidth;
    float dB;
  };
  // Pixels 0, 10, 20 and 30 of 100 at the whole axis; twice as far apart at half of it.
  for (const Case& c :
       {Case{10, 1.0f, -20.0f}, Case{9, 1.0f, -20.0f}, Case{5, 1.0f, -52.0f}, Case{15, 1.0f, -40.0f},
        Case{0, 1.0f, -92.0f}, Case{25, 1.0f, -70.0f}, Case{30, 1.0f, -80.0f}, Case{70, 1.0f, -80.0f},
        Case{20, 0.5f, -20.0f}, Case{10, 0.5f, -56.0f}}) {
    EXPECT_NEAR(readout::ColumnLevel(x.data(), level.data(), 4, c.column, 100, c.viewWidth), c.dB, 1e-4)
        << "column " << c.column << " at width " << c.viewWidth;
  }
  EXPECT_EQ(readout::ColumnLevel(x.data(), level.data(), 0, 10, 100, 1.0f), -180.0f);
}

TEST(HeightLevel, FromTheUpperBoundAtTheTopToTheLowerAtTheBottom) {
  struct Case {
    double y;
    float lower;
    float upper;
    float dB;
  };
  for (const Case& c : {Case{100.0, -180.0f, 0.0f, 0.0f}, Case{150.0, -180.0f, 0.0f, -90.0f},
                        Case{200.0, -180.0f, 0.0f, -180.0f}, Case{125.0, -120.0f, -20.0f, -45.0f}}) {
    EXPECT_NEAR(readout::HeightLevel(c.y, 100, 200, c.lower, c.upper), c.dB, 1e-4) << c.y;
  }
}
