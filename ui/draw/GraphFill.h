// A band under a curve of N points: one vertex on the curve and one half
// the visible y range below it per point, drawn as a triangle strip that
// fades from the fill colour at the curve to black at the band's lower edge.
// A rasteriser that runs on the CPU pays dearly for that strip: two
// triangles a pixel column wide each, that cover few pixels of every block
// it shades. For it the band is drawn in columns instead: the curve's height
// over each pixel column's centre, worked out on the CPU into a row of a
// texture, and a few quads over the rows the band can reach, whose
// fragments light where the strip would, as brightly.
// Interface thread only, with the view's OpenGL context current.
#pragma once

#include "ui/draw/GraphSupport.h"

#include <glad/gl.h>
#include <glm/glm.hpp>

#include <vector>

class GraphFill {
 public:
  /// How the band is drawn: OpenGL's own triangle strip, which a GPU
  /// rasterises for next to nothing, or in columns, for a rasteriser that
  /// runs on the CPU (llvmpipe).
  enum class Form { Strip, Columns };
  /// Builds a band of N points (at least two), evenly spaced from 0 to 1.
  explicit GraphFill(int N, Form form = Form::Strip);
  /// Deletes the program, the buffers, the vertex array and the textures.
  ~GraphFill();

  GraphFill(const GraphFill&) = delete;
  GraphFill& operator=(const GraphFill&) = delete;
  GraphFill(GraphFill&&) = delete;
  GraphFill& operator=(GraphFill&&) = delete;

  /// Loads the program and looks up "color" and "projection".
  void ProgramLoad();
  /// Deletes the program.
  void ProgramDestroy();
  /// True when its program was built: without it, a draw shows nothing.
  bool Ready() const { return program.Name() != 0; }
  /// Copies the fill colour (red, green and blue are used).
  void SetColor(const glm::vec4& colour);
  /// Sets the y values drawn at the top and bottom edges.
  void SetLimits(float upper, float lower);
  /// Sets the x value drawn at the right edge (0 is the left edge).
  void SetViewWidth(float width);
  /// Sets the x coordinate of the first n points.
  void SetX(const float* x, int n);
  /// Uploads the curve's n y values and draws the band beneath it; without
  /// values, the last ones uploaded. In columns, a curve prepared for the
  /// current viewport is drawn from what Prepare made of it.
  void Draw(const float* y, int n);
  /// In columns: works out and uploads the bands of two curves (either may
  /// be null) of n points for a viewport, for the next Draw of each, with
  /// the same pointer, count and viewport, the curves unchanged until then.
  /// Called before anything is drawn in the frame, the upload waits for
  /// nothing: after a draw, the rasteriser would first have to draw all the
  /// frame holds so far, and a rasteriser on the CPU wakes every thread of
  /// its own for that. The strip has nothing to prepare.
  void Prepare(const float* first, const float* second, int n, const GLint viewport[4]);

 private:
  struct Prepared;
  /// A curve's columns: its heights into row (two floats per column) and
  /// the corners of its quads into quads.
  void Columns(const float* y, int n, const GLint viewport[4], float* row, Prepared& quads);
  /// The band in columns, into the current viewport.
  void DrawColumns(const float* y, int n);

  Form form;
  GraphProgram program;
  GLuint xBuffer = 0;
  GLuint yBuffer = 0;
  GLuint valueBuffer = 0;
  GLuint vertexArray = 0;
  int pointCount;
  glm::vec4 color{0.0f};
  // In columns: the points as set, the last curve drawn, the two prepared
  // curves, and a texture of their columns' heights (a row each: edge and
  // shading heights per column), two used in turn.
  struct Prepared {
    const float* curve = nullptr;  // null: nothing prepared, or drawn already
    int count = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    std::vector<float> cornerX;  // six corners per quad, in pixels from the viewport's corner
    std::vector<float> cornerY;
  };
  std::vector<float> xs;
  std::vector<float> ys;
  Prepared prepared[2];
  std::vector<float> heights;
  GLint depthLocation = -1;
  GLint rowLocation = -1;
  GLuint textures[2] = {0, 0};
  int textureWidth = 0;  // columns of both textures
  int currentTexture = 0;
};
