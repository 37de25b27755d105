// A picture of the analyser's view as a person sees it on screen: 8-bit
// RGB, rows from the top. And the one set of colour rules the view is read
// by: the channels' orange and azure, the blend where both traces cross,
// the dB lines' red and the frequency lines' greys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::test {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  /// The largest of the three components.
  int max() const { return r > g ? (r > b ? r : b) : (g > b ? g : b); }
  bool operator==(const Rgb&) const = default;
};

class Picture {
 public:
  Picture() = default;
  /// A black picture of width x height.
  Picture(int width, int height) : w(width), h(height), pixels(static_cast<size_t>(width) * height) {}

  /// Reads a binary PPM (P6, maxval 255); an empty picture when it cannot.
  static Picture loadPpm(const std::string& path);
  /// Writes a binary PPM (for looking at a failure); false when it cannot.
  bool savePpm(const std::string& path) const;

  int width() const { return w; }
  int height() const { return h; }
  /// True without pixels.
  bool empty() const { return pixels.empty(); }
  /// The pixel at column x, row y (0 at the top).
  const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
  Rgb& at(int x, int y) { return pixels[static_cast<size_t>(y) * w + x]; }
  /// Sets the pixel at column x, row y.
  void set(int x, int y, Rgb p) { at(x, y) = p; }
  /// The part x, y, width x height (clipped to the picture).
  Picture crop(int x, int y, int width, int height) const;
  /// The same size and every pixel the same.
  bool operator==(const Picture&) const = default;

 private:
  int w = 0;
  int h = 0;
  std::vector<Rgb> pixels;
};

// The channels' colours. A check that a curve is there uses isOrange and
// isAzure: green between 0.3 and 0.7 of red (of blue), less than a quarter
// as much of the other, and bright enough to be more than an edge's blend.
// A check that nothing of a channel's colour is somewhere uses nearOrange
// and nearAzure, which take in every pixel of about that hue down to a dim
// 30, so that neither kind of check lets a doubtful pixel decide for it.

/// Clearly the left channel's colour.
bool isOrange(Rgb p);
/// Clearly the right channel's colour.
bool isAzure(Rgb p);
/// Anything of about the left channel's hue, dim or blended included.
bool nearOrange(Rgb p);
/// Anything of about the right channel's hue, dim or blended included.
bool nearAzure(Rgb p);
/// Where both channels' traces overlap: redder than blue.
bool leansOrange(Rgb p);
/// Where both channels' traces overlap: bluer than red.
bool leansAzure(Rgb p);
/// The dB lines' dark red: red alone, green and blue a quarter of it.
bool isDbRed(Rgb p);
/// A neutral grey (the grid's lines and border, the labels), green between lo and hi.
bool isGrey(Rgb p, int lo, int hi);
/// Anything brighter than the black background: some component above threshold.
bool isLit(Rgb p, int threshold = 40);

}  // namespace korvane::test
