// A line strip drawn in two passes (a wide and a narrow one, each with its
// own colour and width) whose colour is scaled along the line by a
// brightness per point: OpenGL's own aliased lines, for a GPU to rasterise.
// TGraph draws its strips with it where the rasteriser is a GPU; its CPU
// picture is measured against the very same drawing.
// Interface thread only, with the view's OpenGL context current.
#pragma once

#include "ui/draw/GraphSupport.h"

#include <glad/gl.h>
#include <glm/glm.hpp>

class ShadedStrip {
 public:
  /// Builds a strip of N points (at least two), evenly spaced from 0 to 1;
  /// owner names the program in the message a failed load prints.
  ShadedStrip(int N, const char* owner);
  /// Deletes the program, buffers and vertex array.
  ~ShadedStrip();

  ShadedStrip(const ShadedStrip&) = delete;
  ShadedStrip& operator=(const ShadedStrip&) = delete;
  ShadedStrip(ShadedStrip&&) = delete;
  ShadedStrip& operator=(ShadedStrip&&) = delete;

  /// (Re)loads the program.
  void ProgramLoad();
  /// Deletes the program.
  void ProgramDestroy();
  /// True when its program was built: without it, a draw shows nothing.
  bool Ready() const { return program.Name() != 0; }
  /// Replaces the x coordinates by all N of xs.
  void SetX(const float* xs);
  /// Draws the first n points (2 .. N) with these heights and brightness
  /// values in both passes, under the projection, with the current blending.
  void Draw(const float* y, const float* value, int n, const glm::mat4& projection,
            const glm::vec4 (&colours)[2], const float (&widths)[2]);

 private:
  GraphProgram program;
  int pointCount;
  GLuint buffers[3] = {0, 0, 0};  // x, y, brightness
  GLuint vertexArray = 0;
};
