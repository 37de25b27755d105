// The recent history of both channels' spectra: one texture row per
// analysed window (red = left level, green = right level, one texel per
// bin), the newest row at the top. Rows fill a pair of textures used in
// turn; a scroll position advanced every frame moves the view smoothly over
// the two strips that show them. Each strip is one textured quad. A pixel
// column that covers bins shows the strongest of them, per channel, as the
// spectrum's curve does. One that covers none samples, on the linear axis,
// at its place on the axis; on the logarithmic one between the two bins
// whose places on the axis enclose it, as far between them as it is between
// their places. On the logarithmic axis both are worked out once per column
// (a table, made again when the width, the axis or the visible part of it
// change), not per fragment: the band is drawn at every frame, and a
// renderer that rasterises on the CPU pays for every fragment's work.
// Interface thread only, with the view's OpenGL context current; the value
// setters make no OpenGL call.
#pragma once

#include "common/Levels.h"

#include <glad/gl.h>
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>

class Waterfall {
 public:
  /// Builds textures of columns x lines texels scrolled at linesPerSecond
  /// on a display drawn frameRate times a second; stays inactive on failure.
  Waterfall(int columns, int lines, float linesPerSecond, float frameRate);
  /// Deletes every OpenGL object.
  ~Waterfall();

  Waterfall(const Waterfall&) = delete;
  Waterfall& operator=(const Waterfall&) = delete;
  Waterfall(Waterfall&&) = delete;
  Waterfall& operator=(Waterfall&&) = delete;

  /// Adds one row from two arrays of `columns` levels in dB.
  void InsertLine(const float* left, const float* right);
  /// Draws both strips into the current viewport and advances the scroll.
  void Render(const glm::vec4& colorLeft, const glm::vec4& colorRight);
  /// True when the next Render would draw another picture than the last:
  /// never drawn, a row or setting since, or a scroll that moves.
  bool PictureChanges() const;
  /// Sets the levels mapped to intensity 0 and 255 for rows inserted later.
  void SetdBLimits(float min, float max);
  /// Sets the visible fraction of the frequency axis.
  void SetViewWidth(float width);
  /// Sets the visible height of the strips in strip units.
  void SetViewHeight(float height);
  /// Rebuilds the columns' x positions for the logarithmic or linear axis.
  void InitializeFrequency(bool log);
  /// Level in dB to intensity 0 .. 255; NaN reads as 0.
  std::uint8_t dB2intensity(float dB);
  /// Builds the program, buffers, vertex arrays and textures.
  void InitQuads();
  /// Fills the buffer of the two strips' corners.
  void InitializeBuffers();
  /// Deletes every OpenGL object and makes the waterfall inactive.
  void DeleteQuads();

  /// True while every OpenGL object exists.
  bool Ready() const { return ready; }
  /// Rows offered to InsertLine so far, drawn or not.
  std::uint64_t LinesOffered() const { return linesOffered; }
  /// Rows of the current texture written so far.
  int RowsFilled() const { return rowsFilled; }
  /// Scroll position in rows, on the scale of RowsFilled.
  float ScrollPosition() const { return scrollPosition; }
  /// Rows scrolled per drawn frame.
  float ScrollRate() const { return scrollRate; }
  /// Greatest distance kept between scroll position and rows filled.
  float MaxLag() const { return maxLag; }
  /// Texture pair: index 0 is the one current after construction.
  GLuint Texture(int index) const { return textures[index & 1]; }
  /// The texture being filled, drawn on the upper strip.
  GLuint CurrentTexture() const { return currentTexture; }
  /// The texture filled before, drawn on the lower strip.
  GLuint PreviousTexture() const { return previousTexture; }

 private:
  void ReleaseObjects();
  /// The scroll position the next Render draws at.
  float DrawnPosition() const;
  /// Works out and uploads the texture coordinate of every pixel column of
  /// a viewport width pixels wide, on the logarithmic axis.
  void FillColumnTable(int width);

  bool ready = false;
  int columns;
  int lines;
  bool currentIsFirst = true;
  int rowsFilled;
  float scrollPosition = 1.0f;  // rows
  float scrollRate = 0.0f;      // rows per drawn frame
  float maxLag = 0.0f;          // rows
  float viewWidth = 1.0f;
  float viewHeight = 1.0f;
  float dBMin = kdBFloor;    // dB
  float dBMax = kdBCeiling;  // dB
  bool logarithmic = false;
  std::uint64_t linesOffered = 0;
  bool changed = true;             // since the last Render
  float lastDrawnPosition = 0.0f;  // rows
  std::unique_ptr<std::uint8_t[]> lineBuffer;
  int tableWidth = 0;        // pixels; 0: to be made again
  GLuint columnTexture = 0;  // the column table: one RGB32F texel per pixel column
  GLuint textures[2] = {0, 0};
  GLint magnifyFilter = GL_LINEAR;  // both textures'
  GLuint currentTexture = 0;
  GLuint previousTexture = 0;
  GLuint cornerBuffer = 0;
  GLuint vertexArray = 0;
  // The strips' program for each axis: [0] linear, [1] logarithmic.
  struct AxisProgram {
    GLuint name = 0;
    GLint mvp = -1;
    GLint colorLeft = -1;
    GLint colorRight = -1;
    GLint firstColumn = -1;
    GLint axisPerPixel = -1;  // linear only
  };
  AxisProgram programs[2];
};
