// A captured piece of the screen, 8-bit RGB, rows from the top, and the
// colour classes the analyser's view is read by: the channels' orange and
// azure, the dB lines' red and the frequency lines' greys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::e2e {

struct Rgb {
  uint8_t r;
  uint8_t g;
  uint8_t b;
};

class Picture {
 public:
  Picture() : w(0), h(0) {}
  /// A black picture of width x height.
  Picture(int width, int height)
      : w(width), h(height), pixels(static_cast<size_t>(width) * height, Rgb{0, 0, 0}) {}

  /// Reads a binary PPM (P6, maxval 255); an empty picture when it cannot.
  static Picture loadPpm(const std::string& path);
  /// Writes a binary PPM; false when it cannot.
  bool savePpm(const std::string& path) const;

  /// Width in pixels.
  int width() const { return w; }
  /// Height in pixels.
  int height() const { return h; }
  /// True without pixels.
  bool empty() const { return pixels.empty(); }
  /// The pixel at column x, row y (0 at the top).
  Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
  /// Sets the pixel at column x, row y.
  void set(int x, int y, Rgb p) { pixels[static_cast<size_t>(y) * w + x] = p; }
  /// The part x, y, width x height (clipped to the picture).
  Picture crop(int x, int y, int width, int height) const;

 private:
  int w;
  int h;
  std::vector<Rgb> pixels;
};

/// The left channel's hue: red well above blue, green about half of red.
bool isOrange(Rgb p);
/// The right channel's hue: blue well above red, green about half of blue.
bool isAzure(Rgb p);
/// Where both channels' traces overlap: redder than blue.
bool leansOrange(Rgb p);
/// Where both channels' traces overlap: bluer than red.
bool leansAzure(Rgb p);
/// The dB lines' dark red: red alone, green and blue a quarter of it.
bool isDbRed(Rgb p);
/// A grey (the three components close together) between lo and hi.
bool isGrey(Rgb p, int lo, int hi);
/// Anything brighter than the black background.
bool isLit(Rgb p);

}  // namespace korvane::e2e
