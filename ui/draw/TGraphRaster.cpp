// TGraph's CPU rasteriser: the segments of both passes added into sums a
// column at a time, as OpenGL's aliased lines would cover the pixels, then
// turned into the picture's pixels and the quads over the blocks of columns
// lit. No OpenGL call: TGraph.cpp uploads and draws what this makes.
#include "ui/draw/TGraph.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Coordinates far outside the viewport are brought to this margin (pixels)
// beyond it before they are turned into pixel indices.
constexpr double kMargin = 8.0;

// How far (pixels) a y-major run must stay from its column's edges to be
// added without working out its rows column by column: many orders of
// magnitude beyond the rounding of that arithmetic.
constexpr double kClear = 1e-6;

// Columns drawn by one quad: its rows are the ones any of them lit.
constexpr int kBlock = 8;

// floor and ceil of a value that fits an int, without a library call.
int Floor(double v) {
  const int i = static_cast<int>(v);
  return i - (v < i ? 1 : 0);
}
int Ceiling(double v) {
  const int i = static_cast<int>(v);
  return i + (v > i ? 1 : 0);
}

// Pixel indices whose centres (index + 0.5) lie at or above, or below c;
// c is first clamped to [low, high] so that the index
// fits an int even for a coordinate that is huge or far off.
int FirstAtOrAbove(double c, double low, double high) { return Ceiling(std::clamp(c, low, high) - 0.5); }
int LastBelow(double c, double low, double high) { return Ceiling(std::clamp(c, low, high) - 0.5) - 1; }
// The pixel a coordinate lies in, along an axis of size pixels.
int Pixel(double c, double size) { return Floor(std::clamp(c, -kMargin, size + kMargin)); }

// Whether a point lies inside the diamond of the pixel it is in: the
// square turned by 45 degrees with its corners at the pixel's edges' midpoints.
bool InsideDiamond(double x, double y, double width, double height) {
  const double cx = std::clamp(x, -kMargin, width + kMargin);
  const double cy = std::clamp(y, -kMargin, height + kMargin);
  return std::abs(cx - Floor(cx) - 0.5) + std::abs(cy - Floor(cy) - 0.5) < 0.5;
}

// The pixels along a segment's major axis, from u0 to u1 on an axis of
// size pixels, that it draws, as OpenGL's diamond-exit rule has them: those
// whose centre it passes (the first point's side closed, the last point's
// open), and besides its first point's pixel when the point lies inside
// that pixel's diamond, but not its last point's when that one does.
void MajorRange(double u0, double u1, bool startInside, bool endInside, double size, int& from, int& to) {
  const double low = -kMargin;
  const double high = size + kMargin;
  if (u1 > u0) {
    from = FirstAtOrAbove(u0, low, high);
    to = LastBelow(u1, low, high);
    if (startInside) {
      from = std::min(from, Pixel(u0, size));
    }
    if (endInside) {
      to = std::min(to, Pixel(u1, size) - 1);
    }
  } else {
    from = Floor(std::clamp(u1, low, high) - 0.5) + 1;
    to = Floor(std::clamp(u0, low, high) - 0.5);
    if (startInside) {
      to = std::max(to, Pixel(u0, size));
    }
    if (endInside) {
      from = std::max(from, Pixel(u1, size) + 1);
    }
  }
}

// A value of 0 .. 255 rounded to the nearest level (in 1/256 of a level);
// a NaN (a brightness from a view without a usable range) counts as 0.
float Rounded(float levels) {
  if (!(levels > 0.0f)) {
    return 0.0f;
  }
  return static_cast<float>((static_cast<std::uint32_t>(std::min(levels, 255.0f) * 256.0f) + 128u) >> 8);
}
std::uint32_t Level(float levels) { return static_cast<std::uint32_t>(Rounded(levels)); }

}  // namespace

int TGraph::ResizeRaster(int width, int height) {
  columns = width;
  rows = height;
  const size_t sums = static_cast<size_t>(width) * static_cast<size_t>(height + 2);
  for (Pass* pass : {&first, &second}) {
    Refill(pass->shade, sums, 0.0f);
    Refill(pass->cover, sums, 0);
  }
  Refill(levels, 3 * sums, 0.0f);
  Refill(spanLow, static_cast<size_t>(width), height + 2);
  Refill(spanHigh, static_cast<size_t>(width), 0);
  Refill(pixels, static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  const int blocks = (width + kBlock - 1) / kBlock;
  Refill(quadXs, 6 * static_cast<size_t>(blocks), 0.0f);
  Refill(quadYs, 6 * static_cast<size_t>(blocks), 0.0f);
  return blocks;
}

void TGraph::Rasterise(const float* y, int n) {
  first.colour = glm::vec3(firstColor);
  second.colour = glm::vec3(secondColor);
  // Window coordinates of the points, as the line program's projection
  // puts them, relative to the viewport's corner.
  const glm::mat4 m = program.Projection();
  const float halfWidth = 0.5f * static_cast<float>(columns);
  const float halfHeight = 0.5f * static_cast<float>(rows);
  for (int i = 0; i < n; ++i) {
    float* p = &points[4 * static_cast<size_t>(i)];
    p[0] = (m[0][0] * x[static_cast<size_t>(i)] + m[3][0] + 1.0f) * halfWidth;
    p[1] = (m[1][1] * y[i] + m[3][1] + 1.0f) * halfHeight;
    p[2] = value[static_cast<size_t>(i)];
    p[3] =
        std::isfinite(p[0]) && std::isfinite(p[1]) && InsideDiamond(p[0], p[1], columns, rows) ? 1.0f : 0.0f;
  }
  for (int i = 0; i + 1 < n; ++i) {
    Segment(&points[4 * static_cast<size_t>(i)], &points[4 * static_cast<size_t>(i + 1)]);
  }
}

void TGraph::Segment(const float* a, const float* b) {
  const double xa = a[0], ya = a[1], va = a[2];
  const double dx = static_cast<double>(b[0]) - xa;
  const double dy = static_cast<double>(b[1]) - ya;
  const double dv = static_cast<double>(b[2]) - va;
  if (!std::isfinite(xa) || !std::isfinite(ya) || !std::isfinite(dx) || !std::isfinite(dy) ||
      (dx == 0.0 && dy == 0.0)) {
    return;
  }
  const double W = columns;
  const double H = rows;
  const bool startInside = a[3] != 0.0f;
  const bool endInside = b[3] != 0.0f;
  int from = 0;
  int to = 0;
  if (std::abs(dx) >= std::abs(dy)) {
    // x-major: the columns the segment passes; in each, a run of rows the
    // width across.
    MajorRange(xa, xa + dx, startInside, endInside, W, from, to);
    from = std::max(from, 0);
    to = std::min(to, columns - 1);
    const double k = dy / dx;
    for (int i = from; i <= to; ++i) {
      const double t = (i + 0.5 - xa) / dx;
      const double yl = ya + (i + 0.5 - xa) * k;
      for (Pass* pass : {&first, &second}) {
        const double half = 0.5 * pass->lineWidth;
        const int j0 = std::max(FirstAtOrAbove(yl - half, -kMargin, H + kMargin), 0);
        const int j1 = std::min(LastBelow(yl + half, -kMargin, H + kMargin), rows - 1);
        if (j0 <= j1) {
          Run(*pass, i, j0, j1, Shade(*pass, std::max(va + t * dv, 0.0), 0.0));
        }
      }
    }
    return;
  }
  // y-major: the rows the segment passes. A line of width w covers, in
  // each of them, the w pixels a line of width 1 covers there and its
  // neighbours: the thin line's runs (a column each, moved by half a pixel
  // for an even width) are found once and added to the w columns around each.
  MajorRange(ya, ya + dy, startInside, endInside, H, from, to);
  const int jA = std::max(from, 0);
  const int jB = std::min(to, rows - 1);
  if (jA > jB) {
    return;
  }
  const double perY = 1.0 / dy;
  const double k = dx * perY;  // x per row
  // A line steeper than this is upright: 1 / k would overflow.
  const double slope = std::abs(k) > 1e-9 ? k : 0.0;
  const double perX = slope != 0.0 ? dy / dx : 0.0;
  // The brightness at a row's centre, as the rasteriser interpolates it
  // (beyond the points too), at least 0.
  auto shade = [&](int j) { return std::max(va + (j + 0.5 - ya) * perY * dv, 0.0); };
  const int last = jB - jA;
  const double range = last + 1.0;
  const int reach = std::max(first.lineWidth, second.lineWidth);
  for (const double offset : {0.0, 0.5}) {
    if (first.offset != offset && second.offset != offset) {
      continue;
    }
    const double xA = xa + (jA + 0.5 - ya) * k + offset;  // the line's x at row jA's centre
    const double xB = xA + (jB - jA) * k;
    // Adds rows s0..s1 (of 0..last) of the thin line's column i to the
    // passes of this offset, each as wide as it is around that column.
    auto add = [&](int i, int s0, int s1) {
      const double v0 = shade(jA + s0);
      const double step = s1 > s0 ? (shade(jA + s1) - v0) / (s1 - s0) : 0.0;
      for (Pass* pass : {&first, &second}) {
        if (pass->offset != offset) {
          continue;
        }
        const int left = std::max(i - pass->shift - pass->lineWidth + 1, 0);
        const int right = std::min(i - pass->shift, columns - 1);
        const RunShade runShade = Shade(*pass, v0, step);
        for (int column = left; column <= right; ++column) {
          Run(*pass, column, jA + s0, jA + s1, runShade);
        }
      }
    };
    const double low = std::min(xA, xB);
    const double high = std::max(xA, xB);
    // Most often (always at high sample rates, where a segment is a small
    // fraction of a pixel across) every row's x lies inside one column,
    // i < x <= i + 1, clear of its edges by far more than the arithmetic
    // below could err: it would find rows 0..last in that column and none
    // in its neighbours, so they are added at once.
    const int only = Ceiling(std::clamp(low, -kMargin, W + kMargin)) - 1;
    if (low >= only + kClear && high <= only + 1.0 - kClear && low >= 1.0 - kMargin &&
        high <= W + kMargin - 1.0 && only >= -reach && only <= columns + reach) {
      add(only, 0, last);
      continue;
    }
    const int i0 = std::max(FirstAtOrAbove(low - 0.5, -kMargin, W + kMargin), -reach);
    const int i1 = std::min(LastBelow(high + 0.5, -kMargin, W + kMargin), columns + reach);
    for (int i = i0; i <= i1; ++i) {
      // Rows s = j - jA whose centre lies within the line's half-open
      // span: x(s) - 0.5 <= i + 0.5 < x(s) + 0.5, x(s) = xA + s * k.
      const double lowEdge = (i - xA) * perX;         // as an s, with k > 0: s above this
      const double highEdge = (i + 1.0 - xA) * perX;  // and at or below this
      int s0 = 0;
      int s1 = last;
      if (slope > 0.0) {
        s0 = Floor(std::clamp(lowEdge, -1.0, range)) + 1;
        s1 = Floor(std::clamp(highEdge, -1.0, range));
      } else if (slope < 0.0) {
        s0 = Ceiling(std::clamp(highEdge, -1.0, range));
        s1 = Ceiling(std::clamp(lowEdge, -1.0, range)) - 1;
      } else if (!(i < xA && xA <= i + 1.0)) {
        continue;
      }
      s0 = std::max(s0, 0);
      s1 = std::min(s1, last);
      if (s0 <= s1) {
        add(i, s0, s1);
      }
    }
  }
}

TGraph::RunShade TGraph::Shade(const Pass& pass, double first, double slope) {
  RunShade shade{first, slope, glm::vec3(0.0f)};
  if (slope == 0.0) {
    // The same colour in every pixel of the run: rounded to 8 bits as a
    // fragment's is before it is added.
    for (int k = 0; k < 3; ++k) {
      shade.levels[k] = Rounded(pass.colour[k] * static_cast<float>(first) * 255.0f);
    }
  }
  return shade;
}

void TGraph::Run(Pass& pass, int i, int from, int to, const RunShade& shade) {
  const size_t column = static_cast<size_t>(i) * (static_cast<size_t>(rows) + 2);
  if (shade.slope == 0.0) {
    // One colour: a first difference of the levels.
    float* l = &levels[3 * (column + static_cast<size_t>(from))];
    float* e = &levels[3 * (column + static_cast<size_t>(to) + 1)];
    for (int k = 0; k < 3; ++k) {
      l[k] += shade.levels[k];
      e[k] -= shade.levels[k];
    }
  } else {
    // Second differences: two prefix sums down the column give first +
    // slope * (j - from) on rows from..to and nothing elsewhere.
    float* d = &pass.shade[column];
    const double length = to - from + 1;
    d[from] += static_cast<float>(shade.first);
    d[from + 1] += static_cast<float>(shade.slope - shade.first);
    d[to + 1] -= static_cast<float>(shade.first + shade.slope * length);
    d[to + 2] += static_cast<float>(shade.first + shade.slope * (length - 1.0));
  }
  std::uint16_t* c = &pass.cover[column];
  ++c[from];
  --c[to + 1];
  spanLow[static_cast<size_t>(i)] = std::min(spanLow[static_cast<size_t>(i)], from);
  spanHigh[static_cast<size_t>(i)] = std::max(spanHigh[static_cast<size_t>(i)], to + 3);
}

int TGraph::Resolve() {
  const size_t stride = static_cast<size_t>(rows) + 2;
  const glm::vec3 a(firstColor);
  const glm::vec3 b(secondColor);
  int blocks = 0;
  envelopeLow = rows;
  envelopeHigh = 0;
  for (int from = 0; from < columns; from += kBlock) {
    const int to = std::min(from + kBlock, columns);
    // The rows any column of the block has lit: the block's quad.
    int low = rows;
    int high = 0;
    for (int i = from; i < to; ++i) {
      low = std::min(low, spanLow[static_cast<size_t>(i)]);
      high = std::max(high, spanHigh[static_cast<size_t>(i)] - 2);
    }
    high = std::min(high, rows);
    if (low >= high) {
      continue;
    }
    for (int i = from; i < to; ++i) {
      std::uint32_t* out = &pixels[static_cast<size_t>(i) * static_cast<size_t>(rows)];
      const int spanFrom = spanLow[static_cast<size_t>(i)];
      const int spanTo = spanHigh[static_cast<size_t>(i)];
      if (spanFrom >= spanTo) {
        std::fill(out + low, out + high, 0u);
        continue;
      }
      float* firstShade = &first.shade[static_cast<size_t>(i) * stride];
      float* secondShade = &second.shade[static_cast<size_t>(i) * stride];
      std::uint16_t* firstCover = &first.cover[static_cast<size_t>(i) * stride];
      std::uint16_t* secondCover = &second.cover[static_cast<size_t>(i) * stride];
      float* level = &levels[3 * static_cast<size_t>(i) * stride];
      std::fill(out + low, out + spanFrom, 0u);
      double firstStep = 0.0, firstSum = 0.0, secondStep = 0.0, secondSum = 0.0;
      glm::vec3 rounded(0.0f);
      std::uint16_t firstCount = 0, secondCount = 0;
      const int end = std::min(spanTo, high);
      for (int j = spanFrom; j < end; ++j) {
        firstStep += firstShade[j];
        firstSum += firstStep;
        secondStep += secondShade[j];
        secondSum += secondStep;
        const float* l = &level[3 * static_cast<size_t>(j)];
        rounded += glm::vec3(l[0], l[1], l[2]);
        firstCount = static_cast<std::uint16_t>(firstCount + firstCover[j]);
        secondCount = static_cast<std::uint16_t>(secondCount + secondCover[j]);
        if (firstCount == 0 && secondCount == 0) {
          out[j] = 0;
          continue;
        }
        const auto fs = static_cast<float>(std::max(firstSum, 0.0));
        const auto ss = static_cast<float>(std::max(secondSum, 0.0));
        const glm::vec3 c = (a * fs + b * ss) * 255.0f + rounded;
        const float alpha =
            std::max(firstCount != 0 ? firstColor.a : 0.0f, secondCount != 0 ? secondColor.a : 0.0f);
        out[j] = Level(c.r) | Level(c.g) << 8 | Level(c.b) << 16 | Level(alpha * 255.0f) << 24;
      }
      std::fill(out + end, out + high, 0u);
      std::fill(firstShade + spanFrom, firstShade + spanTo, 0.0f);
      std::fill(secondShade + spanFrom, secondShade + spanTo, 0.0f);
      std::fill(&level[3 * static_cast<size_t>(spanFrom)], &level[3 * static_cast<size_t>(spanTo)], 0.0f);
      std::fill(firstCover + spanFrom, firstCover + spanTo, std::uint16_t{0});
      std::fill(secondCover + spanFrom, secondCover + spanTo, std::uint16_t{0});
      spanLow[static_cast<size_t>(i)] = rows + 2;
      spanHigh[static_cast<size_t>(i)] = 0;
    }
    // Two triangles over the block's columns and rows, in viewport units.
    const float left = static_cast<float>(from) / static_cast<float>(columns);
    const float right = static_cast<float>(to) / static_cast<float>(columns);
    const float bottom = static_cast<float>(low) / static_cast<float>(rows);
    const float top = static_cast<float>(high) / static_cast<float>(rows);
    const float xs[6] = {left, right, left, left, right, right};
    const float ys[6] = {bottom, bottom, top, top, bottom, top};
    std::copy(xs, xs + 6, &quadXs[6 * static_cast<size_t>(blocks)]);
    std::copy(ys, ys + 6, &quadYs[6 * static_cast<size_t>(blocks)]);
    ++blocks;
    envelopeLow = std::min(envelopeLow, low);
    envelopeHigh = std::max(envelopeHigh, high);
  }
  return blocks;
}
