/*
 * Loads, saves and crops RGB pictures, and sorts single pixels into colour classes. Loading goes
 * through a row buffer into the picture, and any bad header or short row gives an empty one. The
 * colour rules compare whole-number multiples of the components instead of dividing, so nothing is
 * lost to rounding and a black pixel needs no special case.
 */
#include "support/Picture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace korvane::test {

namespace {

// The next number of a PPM header, skipping blanks and comments.
bool headerNumber(std::istream& in, int& value) {
  // At the end of the file peek gives EOF, which is neither a comment nor a blank, so the loop
  // ends and the extraction below reports the failure.
  for (;;) {
    const int c = in.peek();
    if (c == '#') {
      std::string comment;
      std::getline(in, comment);
    } else if (std::isspace(c)) {
      in.get();
    } else {
      break;
    }
  }
  return static_cast<bool>(in >> value);
}

}  // namespace

Picture Picture::loadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0;
  int height = 0;
  int maxval = 0;
  if (!(in >> magic) || magic != "P6" || !headerNumber(in, width) || !headerNumber(in, height) ||
      !headerNumber(in, maxval) || maxval != 255 || width <= 0 || height <= 0) {
    return {};
  }
  // Just one byte is dropped, since the first pixel may itself have a value such as 10 or 32 that
  // reads as a blank.
  in.get();  // the one blank after the header
  Picture picture(width, height);
  std::vector<char> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    if (!in.read(row.data(), static_cast<std::streamsize>(row.size()))) {
      return {};
    }
    for (int x = 0; x < width; ++x) {
      picture.set(x, y,
                  Rgb{static_cast<uint8_t>(row[3 * x]), static_cast<uint8_t>(row[3 * x + 1]),
                      static_cast<uint8_t>(row[3 * x + 2])});
    }
  }
  return picture;
}

bool Picture::savePpm(const std::string& path) const {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  for (const Rgb& p : pixels) {
    const char bytes[3] = {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b)};
    out.write(bytes, 3);
  }
  return static_cast<bool>(out);
}

Picture Picture::crop(int x, int y, int width, int height) const {
  // Both corners are clamped, not the size: in a picture 100 wide, x = -10 with width 30 gives
  // columns 0 to 19, and x = 120 gives none. Width and height must not be negative.
  const int x0 = std::clamp(x, 0, w);
  const int y0 = std::clamp(y, 0, h);
  const int x1 = std::clamp(x + width, 0, w);
  const int y1 = std::clamp(y + height, 0, h);
  Picture part(x1 - x0, y1 - y0);
  for (int yy = y0; yy < y1; ++yy) {
    for (int xx = x0; xx < x1; ++xx) {
      part.set(xx - x0, yy - y0, at(xx, yy));
    }
  }
  return part;
}

// The limits are exclusive: (200, 100, 20) passes, but with green 60 it fails, as 600 is not above
// 600.
bool isOrange(Rgb p) { return p.r >= 48 && 4 * p.b < p.r && 10 * p.g > 3 * p.r && 10 * p.g < 7 * p.r; }

bool isAzure(Rgb p) { return p.b >= 48 && 4 * p.r < p.b && 10 * p.g > 3 * p.b && 10 * p.g < 7 * p.b; }

// The limits are inclusive here, so the dim (30, 9, 12) just passes.
bool nearOrange(Rgb p) {
  return p.r >= 30 && 10 * p.b <= 4 * p.r && 10 * p.g >= 3 * p.r && 10 * p.g <= 8 * p.r;
}

bool nearAzure(Rgb p) {
  return p.b >= 30 && 10 * p.r <= 4 * p.b && 10 * p.g >= 3 * p.b && 10 * p.g <= 8 * p.b;
}

bool leansOrange(Rgb p) { return p.r >= 48 && p.r >= p.b + 32; }

bool leansAzure(Rgb p) { return p.b >= 48 && p.b >= p.r + 32; }

// Up to red 138 the half-of-red rule is the tighter one; above that the fixed limit of 70 decides.
bool isDbRed(Rgb p) {
  return p.r > 100 && p.g < 70 && p.b < 70 && 2 * p.g <= p.r && 2 * p.b <= p.r && std::abs(p.g - p.b) <= 24;
}

// Red and blue are each compared with green only, so they may differ by up to 24, as in (62, 50,
// 38).
bool isGrey(Rgb p, int lo, int hi) {
  // Neighbouring components close together, so that a line under a faint
  // blend of a curve's fill still counts.
  return std::abs(p.r - p.g) <= 12 && std::abs(p.g - p.b) <= 12 && p.g >= lo && p.g <= hi;
}

bool isLit(Rgb p, int threshold) { return p.max() > threshold; }

}  // namespace korvane::test
