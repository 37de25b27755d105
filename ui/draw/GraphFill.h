// A band under a curve of N points: one vertex on the curve and one half
// the visible y range below it per point, drawn as a triangle strip that
// fades from the fill colour at the curve to black at the band's lower edge.
// Interface thread only, with the view's OpenGL context current.
#pragma once

#include "ui/draw/GraphSupport.h"

#include <glad/gl.h>
#include <glm/glm.hpp>

class GraphFill {
 public:
  /// Builds a band of N points (at least two), evenly spaced from 0 to 1.
  explicit GraphFill(int N);
  /// Deletes the program, the three buffers and the vertex array.
  ~GraphFill();

  GraphFill(const GraphFill&) = delete;
  GraphFill& operator=(const GraphFill&) = delete;
  GraphFill(GraphFill&&) = delete;
  GraphFill& operator=(GraphFill&&) = delete;

  /// Loads the program and looks up "color" and "projection".
  void ProgramLoad();
  /// Deletes the program.
  void ProgramDestroy();
  /// Copies the fill colour (red, green and blue are used).
  void SetColor(const glm::vec4& colour);
  /// Sets the y values drawn at the top and bottom edges.
  void SetLimits(float upper, float lower);
  /// Sets the x value drawn at the right edge (0 is the left edge).
  void SetViewWidth(float width);
  /// Sets the x coordinate of the first n points.
  void SetX(const float* x, int n);
  /// Uploads the curve's n y values and draws the band beneath it.
  void Draw(const float* y, int n);

 private:
  GraphProgram program;
  GLuint xBuffer = 0;
  GLuint yBuffer = 0;
  GLuint valueBuffer = 0;
  GLuint vertexArray = 0;
  int pointCount;
  glm::vec4 color{0.0f};
};
