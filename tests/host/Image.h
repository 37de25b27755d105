// A picture read back from the X server: RGB pixels, top row first, as the
// user sees them on screen.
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

class Image {
 public:
  Image() = default;
  /// A black picture of w x h pixels.
  Image(int w, int h) : w(w), h(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h)) {}

  int width() const { return w; }
  int height() const { return h; }
  bool empty() const { return pixels.empty(); }
  /// The pixel in column x of row y, row 0 at the top.
  const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
  Rgb& at(int x, int y) { return pixels[static_cast<size_t>(y) * w + x]; }
  /// Writes a binary PPM file (for looking at a failure); false on error.
  bool savePpm(const std::string& path) const;

 private:
  int w = 0;
  int h = 0;
  std::vector<Rgb> pixels;
};

}  // namespace korvane::test
