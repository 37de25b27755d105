/*
 * Reads the bound framebuffer back into memory once, then answers questions about lit pixels from
 * that copy, so later drawing does not change an existing Image. The row, column and box searches
 * all go through lit(), which reads through at(). DrawTest supplies the cleared target to draw
 * into, and the live-name count polls OpenGL directly.
 */
#include "DrawTestSupport.h"

#include <algorithm>

namespace korvane::test {

std::ostream& operator<<(std::ostream& out, const LiveNames& names) {
  return out << "{buffers " << names.buffers << ", textures " << names.textures << ", programs "
             << names.programs << ", shaders " << names.shaders << ", vertex arrays " << names.vertexArrays
             << "}";
}

LiveNames CountLiveNames(GLuint upTo) {
  LiveNames names;
  // Name 0 is never an object, so counting starts at 1. A generated buffer, texture or vertex
  // array name counts only once it has been bound.
  for (GLuint name = 1; name <= upTo; ++name) {
    names.buffers += glIsBuffer(name) ? 1 : 0;
    names.textures += glIsTexture(name) ? 1 : 0;
    names.programs += glIsProgram(name) ? 1 : 0;
    names.shaders += glIsShader(name) ? 1 : 0;
    names.vertexArrays += glIsVertexArray(name) ? 1 : 0;
  }
  return names;
}

Image::Image(int width, int height) : w(width), h(height), pixels(static_cast<size_t>(width * height) * 4) {
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

std::array<std::uint8_t, 4> Image::at(int x, int y) const {
  // Needs x in 0..w-1 and y in 0..h-1. With w = 400, pixel (3, 2) starts at byte (2 * 400 + 3) * 4
  // = 3212.
  const std::uint8_t* p =
      &pixels[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

bool Image::lit(int x, int y, int threshold) const {
  const auto p = at(x, y);
  return p[0] > threshold || p[1] > threshold || p[2] > threshold;
}

std::set<int> Image::litRows(int x, int fromRow, int toRow) const {
  std::set<int> rows;
  for (int y = fromRow; y <= toRow; ++y) {
    if (lit(x, y)) {
      rows.insert(y);
    }
  }
  return rows;
}

std::set<int> Image::litColumns(int y, int fromColumn, int toColumn) const {
  std::set<int> columns;
  for (int x = fromColumn; x <= toColumn; ++x) {
    if (lit(x, y)) {
      columns.insert(x);
    }
  }
  return columns;
}

Image::Box Image::litBox(int x0, int y0, int x1, int y1) const {
  // Starts inside out, so the first lit pixel sets all four edges; right stays -1 if none is
  // found.
  Box box{w, h, -1, -1};
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // Threshold 0 counts even the faintest pixel, where litRows and litColumns need a level
      // above 8.
      if (lit(x, y, 0)) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.bottom = std::min(box.bottom, y);
        box.top = std::max(box.top, y);
      }
    }
  }
  if (box.right < 0) {
    return Box{};
  }
  return box;
}

std::ostream& operator<<(std::ostream& out, const Image::Box& box) {
  if (box.empty()) {
    return out << "{empty}";
  }
  return out << "{x " << box.left << ".." << box.right << ", y " << box.bottom << ".." << box.top << "}";
}

void ClearBlack() {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

void DrawTest::Target(int width, int height) {
  W = width;
  H = height;
  target = std::make_unique<GLFramebuffer>(W, H);
  ClearBlack();
}

void DrawTest::TearDown() {
  target.reset();
  GLTest::TearDown();
}

}  // namespace korvane::test
