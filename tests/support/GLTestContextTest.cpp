// The GL fixture itself: the context is what the view asks for, and pixels
// read back are the ones drawn, in OpenGL's row order.
#include <glad/gl.h>

#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace korvane::test {
namespace {

using Rgba = std::array<uint8_t, 4>;

// Clears the lower half to one colour and the upper half to another, so a
// flipped or shifted read-back shows.
void clearHalves(int width, int height, const float lower[4], const float upper[4]) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, width, height / 2);
  glClearColor(lower[0], lower[1], lower[2], lower[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(0, height / 2, width, height - height / 2);
  glClearColor(upper[0], upper[1], upper[2], upper[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
// Byte values over 255, so no rounding rule of the driver matters.
const float kTeal[4] = {0.0f, 102.0f / 255.0f, 1.0f, 51.0f / 255.0f};
const Rgba kRedBytes = {255, 0, 0, 255};
const Rgba kTealBytes = {0, 102, 255, 51};

TEST_F(GLTest, WindowContextIsCore33OrNewerAndReadsBackWhatWasCleared) {
  GLint major = 0, minor = 0, profile = 0, flags = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
  EXPECT_GE(major * 10 + minor, 33);
  // Mesa made to announce a version gives exactly that one (4.6 first).
  if (const char* forced = std::getenv("MESA_GL_VERSION_OVERRIDE")) {
    EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor), std::string(forced).substr(0, 3));
  }
  EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
  EXPECT_FALSE(flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT);
  // Wide lines are refused by forward-compatible contexts only.
  GLfloat lineWidths[2] = {0, 0};
  glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, lineWidths);
  EXPECT_GE(lineWidths[1], 3.0f);

  ASSERT_EQ(gl->width(), 800);
  ASSERT_EQ(gl->height(), 600);
  clearHalves(gl->width(), gl->height(), kRed, kTeal);
  EXPECT_EQ(gl->pixel(0, 0), kRedBytes);
  EXPECT_EQ(gl->pixel(799, 299), kRedBytes);
  EXPECT_EQ(gl->pixel(0, 300), kTealBytes);
  EXPECT_EQ(gl->pixel(799, 599), kTealBytes);
  // A 2 x 4 block across the seam: rows of 8 bytes, bottom row first.
  std::vector<uint8_t> block = gl->readPixels(10, 298, 2, 4);
  ASSERT_EQ(block.size(), 2u * 4u * 4u);
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 2; ++column) {
      const uint8_t* p = &block[static_cast<size_t>(row * 2 + column) * 4];
      EXPECT_EQ((Rgba{p[0], p[1], p[2], p[3]}), row < 2 ? kRedBytes : kTealBytes) << "row " << row;
    }
  }
  gl->swapBuffers();

  const char* source = R"(#version 330 core
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";
  const ShaderCompile shader = compileShader(GL_VERTEX_SHADER, source);
  EXPECT_TRUE(shader.compiled) << shader.log;
}

TEST_F(GLTest, FramebufferIsTheDrawAndReadTargetWhileItLives) {
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  {
    GLFramebuffer target(64, 32);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 32);
    clearHalves(64, 32, kTeal, kRed);
    EXPECT_EQ(gl->pixel(0, 0), kTealBytes);
    EXPECT_EQ(gl->pixel(63, 15), kTealBytes);
    EXPECT_EQ(gl->pixel(63, 16), kRedBytes);
    EXPECT_EQ(gl->pixel(0, 31), kRedBytes);
  }
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(gl->pixel(400, 500), (Rgba{0, 0, 255, 255}));
}

}  // namespace
}  // namespace korvane::test
