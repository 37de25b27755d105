// A picture kept on the graphics side: a framebuffer with an RGBA8 texture
// of a size, into and out of which rectangles of another framebuffer are
// copied pixel for pixel, nothing read back: in by a blit, out by one quad
// drawn into the target, each of its fragments taking its texel. Out is
// the copy made at every frame, and a drawn quad stays in the frame being
// drawn where a renderer that rasterises on the CPU (llvmpipe) ends its
// frame's work at a blit, waking its threads once more. What is
// kept is always drawn into its target first and copied from there: a
// window's rows run the other way up from a framebuffer's, so edges that
// fall exactly between two pixels would land on other pixels if the
// picture were drawn into the store itself.
// Interface thread only, with the view's OpenGL context current.
#pragma once

#include <glad/gl.h>

/// Frames drawn whole after a new size before a picture is kept: the
/// driver may resize a window's buffers only at a later frame, and what
/// was drawn before that is cut to the old size.
constexpr int kWindowSettlingFrames = 3;

class PictureStore {
 public:
  /// Makes nothing yet.
  PictureStore() = default;
  /// Deletes the framebuffer, its texture and the copying program.
  ~PictureStore();

  PictureStore(const PictureStore&) = delete;
  PictureStore& operator=(const PictureStore&) = delete;

  /// Gives the store width x height pixels, its contents undefined after a
  /// new size. False when no framebuffer can be had (an empty size, or the
  /// driver refuses it: remembered until another size is asked for).
  /// Leaves the framebuffer bindings as they were.
  bool Resize(int width, int height);
  /// Copies the w x h rectangle at (x, y) of framebuffer from to (toX, toY)
  /// of the store, with the scissor test off (it would clip the store);
  /// from is left bound for reading and drawing.
  void Take(GLuint from, int x, int y, int w, int h, int toX, int toY) const;
  /// Copies the w x h rectangle at (x, y) of the store to (toX, toY) of
  /// framebuffer to, under the scissor test if it is on; to is left bound
  /// for reading and drawing. The viewport, blending, program, vertex
  /// array and bound texture are as they were.
  void Give(GLuint to, int x, int y, int w, int h, int toX, int toY);
  /// Deletes the framebuffer and its texture; the next Resize makes new ones.
  void Release();

  int Width() const { return width; }
  int Height() const { return height; }

 private:
  /// Builds the copying program and its vertex array once, kept over new
  /// sizes; false when the program does not load (the copy out is then a
  /// blit).
  bool CopyProgram();

  GLuint framebuffer = 0;
  GLuint texture = 0;
  GLuint program = 0;  // the copy out
  GLuint vertexArray = 0;
  GLint sourceLocation = -1;
  bool programFailed = false;
  int width = 0;
  int height = 0;
  bool failed = false;  // the driver refused a framebuffer of this size
};
