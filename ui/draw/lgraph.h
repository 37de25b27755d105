// Curves of N points drawn as OpenGL line strips into the current viewport.
// LGraph draws one curve twice (a wide and a narrow pass, each with its own
// colour and width); TGraph adds a per-point brightness that scales the
// colour along the line. The x coordinates stay in a buffer until replaced;
// the y values come with every Draw, in the caller's own units.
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

 private:
  friend class TGraph;
  /// A graph drawn by the given program; with shaded, a third attribute
  /// (a brightness per point, undefined until set) feeds it.
  LGraph(int N, const char* vertexSource, const char* fragmentSource, bool shaded);
  /// Replaces the first n brightness values (a shaded graph only).
  void SetValue(const float* v, int n);

  GraphProgram program;
  GLuint xBuffer = 0;
  GLuint yBuffer = 0;
  GLuint valueBuffer = 0;  // 0 unless shaded
  GLuint vertexArray = 0;
  int pointCount;
  glm::vec4 firstColor{0.0f};
  glm::vec4 secondColor{0.0f};
  float firstLineWidth = 1.0f;   // pixels
  float secondLineWidth = 3.0f;  // pixels
};

/// An LGraph whose colour is scaled along the line by a brightness per point.
class TGraph {
 public:
  /// Builds a graph of N points (at least two), evenly spaced from 0 to 1.
  explicit TGraph(int N);

  TGraph(const TGraph&) = delete;
  TGraph& operator=(const TGraph&) = delete;
  TGraph(TGraph&&) = delete;
  TGraph& operator=(TGraph&&) = delete;

  /// Loads the program and looks up "color" and "projection".
  void ProgramLoad() { graph.ProgramLoad(); }
  /// Deletes the program.
  void ProgramDestroy() { graph.ProgramDestroy(); }
  /// Copies the colours of the first and second pass.
  void SetColors(const glm::vec4& first, const glm::vec4& second) { graph.SetColors(first, second); }
  /// Sets the widths in pixels of the first and second pass.
  void SetLineWidths(float first, float second) { graph.SetLineWidths(first, second); }
  /// Sets the y values drawn at the top and bottom edges.
  void SetLimits(float upper, float lower) { graph.SetLimits(upper, lower); }
  /// Sets the x value drawn at the right edge (0 is the left edge).
  void SetViewWidth(float width) { graph.SetViewWidth(width); }
  /// Replaces the first n x coordinates.
  void SetX(const float* x, int n) { graph.SetX(x, n); }
  /// Replaces the first n brightness values (0 black, 1 full colour).
  void SetValue(const float* v, int n) { graph.SetValue(v, n); }
  /// Uploads n y values and draws the curve in both passes.
  void Draw(const float* y, int n) { graph.Draw(y, n); }

 private:
  LGraph graph;
};
