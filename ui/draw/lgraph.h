// A curve of N points drawn into the current viewport as OpenGL line
// strips, twice (a wide and a narrow pass, each with its own colour and
// width); TGraph (ui/draw/TGraph.h) draws the trace's shaded curve. The x
// coordinates stay until replaced; the y values come with every Draw, in
// the caller's own units.
// Interface thread only, with the view's OpenGL context current.
#pragma once

#include "ui/draw/GraphSupport.h"

#include <glad/gl.h>
#include <glm/glm.hpp>

class LGraph {
 public:
  /// Builds a graph of N points (at least two), evenly spaced from 0 to 1.
  explicit LGraph(int N);
  /// Deletes the program, buffers and vertex array.
  ~LGraph();

  LGraph(const LGraph&) = delete;
  LGraph& operator=(const LGraph&) = delete;
  LGraph(LGraph&&) = delete;
  LGraph& operator=(LGraph&&) = delete;

  /// Loads the program and looks up "color" and "projection".
  void ProgramLoad();
  /// Deletes the program.
  void ProgramDestroy();
  /// Copies the colours of the first and second pass.
  void SetColors(const glm::vec4& first, const glm::vec4& second);
  /// Sets the widths in pixels of the first and second pass.
  void SetLineWidths(float first, float second);
  /// Sets the y values drawn at the top and bottom edges.
  void SetLimits(float upper, float lower);
  /// Sets the x value drawn at the right edge (0 is the left edge).
  void SetViewWidth(float width);
  /// Replaces the first n x coordinates.
  void SetX(const float* x, int n);
  /// Uploads n y values and draws the curve in both passes.
  void Draw(const float* y, int n);
  /// True when its program was built: without it, a draw shows nothing.
  bool Ready() const { return program.Name() != 0; }

 private:
  GraphProgram program;
  GLuint xBuffer = 0;
  GLuint yBuffer = 0;
  GLuint vertexArray = 0;
  int pointCount;
  glm::vec4 firstColor{0.0f};
  glm::vec4 secondColor{0.0f};
  float firstLineWidth = 1.0f;   // pixels
  float secondLineWidth = 3.0f;  // pixels
};
