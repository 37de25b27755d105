// OpenGL test support: a real core context (4.6 where the driver offers it,
// else the newest from 3.3 up, as the view asks) on a mapped X11 window, an
// offscreen framebuffer, and a GoogleTest fixture that gives each test a
// fresh context. Built on raw Xlib and GLX, apart from the window layer, so
// that a fault in one cannot hide a fault in the other.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

/// A mapped X11 window of the given size with a current OpenGL core context
/// of 3.3 or newer (4.6 first; not forward-compatible; double-buffered RGBA8)
/// and glad loaded.
/// Throws std::runtime_error when no display or context can be had.
class GLTestContext {
 public:
  GLTestContext(int width = 800, int height = 600);
  ~GLTestContext();
  GLTestContext(const GLTestContext&) = delete;
  GLTestContext& operator=(const GLTestContext&) = delete;

  /// Width of the window, pixels.
  int width() const;
  /// Height of the window, pixels.
  int height() const;
  /// Makes this context current on its window (the calling thread).
  void makeCurrent();
  /// Presents the back buffer.
  void swapBuffers();
  /// RGBA bytes of a rectangle of the current read framebuffer, in OpenGL
  /// row order (row 0 at the bottom), rows of w * 4 bytes, after glFinish.
  std::vector<uint8_t> readPixels(int x, int y, int w, int h) const;
  /// One RGBA pixel, OpenGL coordinates.
  std::array<uint8_t, 4> pixel(int x, int y) const;
  /// The X11 display connection (an Xlib Display*), for tests that need it.
  void* nativeDisplay() const;
  /// The X11 window id.
  unsigned long nativeWindow() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

/// An offscreen RGBA8 framebuffer object, bound for drawing and reading
/// while it lives (the viewport is set to its size); restores 0 on destruction.
class GLFramebuffer {
 public:
  GLFramebuffer(int width, int height);
  ~GLFramebuffer();
  GLFramebuffer(const GLFramebuffer&) = delete;
  GLFramebuffer& operator=(const GLFramebuffer&) = delete;

  /// Binds it again for drawing and reading and sets the viewport to its size.
  void bind();

 private:
  int width;
  int height;
  unsigned int framebuffer = 0;
  unsigned int colour = 0;
};

/// What the compiler said of one shader.
struct ShaderCompile {
  bool compiled = false;
  std::string log;  // the compiler's info log, empty when it had nothing to say
};

/// Compiles source as a shader of stage (GL_VERTEX_SHADER, GL_FRAGMENT_SHADER,
/// ...) in the current context and deletes it again.
ShaderCompile compileShader(unsigned int stage, const char* source);

/// Fixture: a fresh context per test (800 x 600); a test that cannot get a
/// context fails, it never skips.
class GLTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<GLTestContext> gl;
};

}  // namespace korvane::test
