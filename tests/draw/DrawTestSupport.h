// Helpers for the drawing tests: live OpenGL names, and pixels read back
// from the framebuffer as a person would see them.
#pragma once

#include "support/GLTestContext.h"

#include <glad/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

namespace korvane::test {

/// How many names of each kind exist in the current context.
struct LiveNames {
  int buffers = 0;
  int textures = 0;
  int programs = 0;
  int shaders = 0;
  int vertexArrays = 0;

  bool operator==(const LiveNames&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LiveNames& names);

/// Counts live names among the first `upTo` of each kind. A fresh context
/// hands out small consecutive names, so a few thousand cover every test.
LiveNames CountLiveNames(GLuint upTo = 40000);

/// A snapshot of the bound read framebuffer, OpenGL row order.
class Image {
 public:
  Image(int width, int height);

  int width() const { return w; }
  int height() const { return h; }
  /// RGBA of one pixel, row 0 at the bottom.
  std::array<std::uint8_t, 4> at(int x, int y) const;
  /// True when any of red, green or blue is above `threshold`.
  bool lit(int x, int y, int threshold = 8) const;
  /// Rows lit in a column, within [fromRow, toRow].
  std::set<int> litRows(int x, int fromRow, int toRow) const;
  /// Columns lit in a row, within [fromColumn, toColumn].
  std::set<int> litColumns(int y, int fromColumn, int toColumn) const;

  /// Tight bounding box of lit pixels in a region; empty when none.
  struct Box {
    int left = 0, bottom = 0, right = -1, top = -1;  // inclusive
    bool empty() const { return right < left; }
    bool operator==(const Box&) const = default;
  };
  Box litBox(int x0, int y0, int x1, int y1) const;
  Box litBox() const { return litBox(0, 0, w - 1, h - 1); }

 private:
  int w;
  int h;
  std::vector<std::uint8_t> pixels;
};

std::ostream& operator<<(std::ostream& out, const Image::Box& box);

/// Clears the bound framebuffer to black, alpha 0.
void ClearBlack();

/// A repeatable stream of numbers in [0, 1) from a seed (a linear
/// congruential generator), the same on every machine and standard library.
class TestNoise {
 public:
  explicit TestNoise(std::uint32_t seed) : state(seed) {}
  /// The next number, a multiple of 2^-24.
  float Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
  }

 private:
  std::uint32_t state;
};

/// A GL test that draws into an offscreen target of its own.
class DrawTest : public GLTest {
 protected:
  /// A target of width x height pixels, bound and cleared to black.
  void Target(int width, int height);
  void TearDown() override;

  int W = 0;  // the target's size, pixels
  int H = 0;
  std::unique_ptr<GLFramebuffer> target;
};

}  // namespace korvane::test
