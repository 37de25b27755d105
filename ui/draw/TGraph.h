// The trace's curve of N points drawn into the current viewport in two
// passes with a brightness per point that scales the colour along the
// line. Where the rasteriser runs on the CPU the picture is made on the
// CPU (a column at a time, so that a curve crossing a column many times
// costs no more than once; TGraphRaster.cpp) and drawn as textured quads
// with the current blending; where a GPU rasterises, as OpenGL's own line
// strips (ShadedStrip). The x coordinates stay until replaced; the y
// values come with every Draw, in the caller's own units.
// Interface thread only, with the view's OpenGL context current.
#pragma once

#include "ui/draw/GraphSupport.h"
#include "ui/draw/ShadedStrip.h"

#include <glad/gl.h>
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <vector>

/// Two passes of a line strip whose colour is scaled along the line by a
/// brightness per point, as LGraph would draw them with that brightness
/// and additive blending over black: OpenGL's aliased lines (a segment of
/// width w covers, along its major axis, the pixels whose centres it passes
/// with the diamond-exit rule at its ends, and in each of them the w
/// pixels across whose centres lie within w/2 of it), each fragment adding
/// colour x brightness, clamped to 1. The picture is made on the CPU for
/// the viewport's size and drawn as quads over the blocks of columns it
/// lit, with the current blending; the pixels no pass covers are left
/// alone. A covered pixel's alpha is the larger alpha of the passes that
/// cover it. Form::Strips draws the passes as OpenGL's line strips instead,
/// for a GPU to rasterise.
class TGraph {
 public:
  /// How the passes are drawn: the picture made on the CPU, for a
  /// rasteriser that runs on the CPU too (llvmpipe), or OpenGL's own line
  /// strips, which a GPU rasterises for next to nothing.
  enum class Form { Picture, Strips };
  /// Builds a graph of N points (at least two), evenly spaced from 0 to 1.
  explicit TGraph(int N, Form form = Form::Picture);
  /// Deletes the program, buffers, vertex array and textures.
  ~TGraph();

  TGraph(const TGraph&) = delete;
  TGraph& operator=(const TGraph&) = delete;
  TGraph(TGraph&&) = delete;
  TGraph& operator=(TGraph&&) = delete;

  /// Loads the quad's program; ProgramDestroy deletes it.
  void ProgramLoad();
  void ProgramDestroy();
  // Colours, widths (rounded to whole pixels, as aliased lines are),
  // limits, view width and x coordinates: as LGraph's.
  void SetColors(const glm::vec4& first, const glm::vec4& second);
  void SetLineWidths(float first, float second);
  void SetLimits(float upper, float lower);
  void SetViewWidth(float width);
  void SetX(const float* x, int n);
  /// Replaces the first n brightness values (0 black, 1 full colour;
  /// below 0 counts as 0).
  void SetValue(const float* v, int n);
  /// Draws the first n points with these y values in both passes into the
  /// current viewport.
  void Draw(const float* y, int n);
  /// True when its program was built: without it, a draw shows nothing.
  bool Ready() const { return strip ? strip->Ready() : program.Name() != 0; }

 private:
  /// One pass's sums, column by column (stride rows + 2): the second
  /// differences of the brightness added down the column, and the first
  /// differences of the count of segments covering each pixel.
  struct Pass {
    std::vector<float> shade;
    std::vector<std::uint16_t> cover;
    glm::vec3 colour{0.0f};
    int lineWidth = 1;    // pixels
    double offset = 0.0;  // of the width-1 line whose neighbours make it up: 0.5 for an even width
    int shift = 0;        // the first of those neighbours, in columns from it

    void SetWidth(float width);
  };

  /// Sizes the sums, the pixels and the texture for a width x height viewport.
  void Resize(int width, int height);

  // ---- the CPU rasteriser (TGraphRaster.cpp) ------------------------------

  /// Sizes the sums and the pixels for a width x height viewport; returns
  /// the number of blocks of columns the quads can cover.
  int ResizeRaster(int width, int height);
  /// Adds the segments of the first n points with these y values (the
  /// points projected into the viewport) to both passes.
  void Rasterise(const float* y, int n);
  /// Adds one segment between two points (as in points) to both passes.
  void Segment(const float* a, const float* b);
  /// A run's brightness, first + slope * (j - from) on rows from..to; when
  /// it is one brightness, the pass's colour in it in 8-bit levels.
  struct RunShade {
    double first;
    double slope;
    glm::vec3 levels;
  };
  static RunShade Shade(const Pass& pass, double first, double slope);
  /// Adds a run of rows from..to of column i to a pass.
  void Run(Pass& pass, int i, int from, int to, const RunShade& shade);
  /// Turns the sums into the pixels and clears them for the next draw;
  /// puts a quad over each block of columns with anything lit into
  /// quadXs/quadYs and returns their count.
  int Resolve();

  GraphProgram program;  // the picture's; its limits and view width serve the strips too
  Form form;
  std::unique_ptr<ShadedStrip> strip;  // Form::Strips
  GLuint quadX = 0;                    // the quads' x
  GLuint quadY = 0;                    // the quads' y
  GLuint vertexArray = 0;
  // The picture: two textures used in turn, so that the second channel's
  // upload never waits for the first channel's draw to be rasterised.
  GLuint textures[2] = {0, 0};
  int currentTexture = 0;
  int pointCount;
  float stripWidths[2] = {1.0f, 3.0f};  // pixels, as given
  std::vector<float> x;                 // per point, the caller's units
  std::vector<float> value;             // per point, brightness
  std::vector<float> points;            // per point: x, y in pixels, brightness, 1 inside its pixel's diamond
  glm::vec4 firstColor{0.0f};
  glm::vec4 secondColor{0.0f};
  Pass first;
  Pass second;
  int columns = 0;  // the sums' and the texture's size
  int rows = 0;
  // The colour of the runs of one brightness, in 8-bit levels, first
  // differences down each column, three channels a row: for both passes.
  std::vector<float> levels;
  std::vector<int> spanLow;  // per column, the rows the sums touched
  std::vector<int> spanHigh;
  std::vector<std::uint32_t> pixels;  // RGBA8, a column at a time (the texture is transposed)
  std::vector<float> quadXs;          // two triangles per block of columns, viewport units
  std::vector<float> quadYs;
  int envelopeLow = 0;  // the rows the blocks' quads cover
  int envelopeHigh = 0;
};
