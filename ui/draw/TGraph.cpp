/*
 * Draws a curve in two passes, either by handing the points to a ShadedStrip or by laying a
 * picture made on the CPU over the viewport. For the picture, Draw runs Rasterise, which adds the
 * segments into sums, then Resolve, which turns them into pixels and quads, and then uploads and
 * draws both. The form is fixed at construction; in either one the curve's projection comes from
 * program.
 */
#include "ui/draw/TGraph.h"

#include <algorithm>
#include <cmath>

namespace {

// TGraph's picture, a texture of the viewport's size transposed (a texture
// row is a column of pixels), over the viewport. Texels no pass covered are
// zero and leave the framebuffer as it was.
const char* const pictureVertexSource = R"(#version 330 core
layout(location = 0) in float a_x;
layout(location = 1) in float a_y;
uniform mat4 projection;
out vec2 texel;
void main() {
  gl_Position = projection * vec4(a_x, a_y, 0.0, 1.0);
  texel = vec2(a_y, a_x);
}
)";

const char* const pictureFragmentSource = R"(#version 330 core
in vec2 texel;
uniform sampler2D picture;
layout(location = 0) out vec4 f_color;
void main() {
  vec4 c = texture(picture, texel);
  if (c == vec4(0.0)) {
    discard;
  }
  f_color = c;
}
)";

}  // namespace

TGraph::TGraph(int N, Form form)
    : program(pictureVertexSource, pictureFragmentSource, "tgraph"),
      form(form),
      pointCount(std::max(N, 0)),
      x(static_cast<size_t>(pointCount)),
      value(static_cast<size_t>(pointCount), 0.0f),
      points(4 * static_cast<size_t>(pointCount)) {
  const float last = static_cast<float>(pointCount - 1);
  for (int i = 0; i < pointCount; ++i) {
    x[static_cast<size_t>(i)] = static_cast<float>(i) / last;
  }
  first.SetWidth(1.0f);
  second.SetWidth(3.0f);
  // In this form the quad buffers, vertex array and textures keep the name 0, which OpenGL's
  // delete calls in the destructor ignore.
  if (form == Form::Strips) {
    strip = std::make_unique<ShadedStrip>(pointCount, "tgraph");
    return;
  }
  ProgramLoad();
  // The picture's quads.
  glGenBuffers(1, &quadX);
  glGenBuffers(1, &quadY);
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  FloatAttribute(0, quadX);
  FloatAttribute(1, quadY);
  glBindVertexArray(0);
  glGenTextures(2, textures);
}

TGraph::~TGraph() {
  glDeleteBuffers(1, &quadX);
  glDeleteBuffers(1, &quadY);
  glDeleteVertexArrays(1, &vertexArray);
  glDeleteTextures(2, textures);
}

void TGraph::ProgramLoad() {
  if (strip) {
    strip->ProgramLoad();
  } else {
    program.Load();
  }
}

void TGraph::ProgramDestroy() {
  if (strip) {
    strip->ProgramDestroy();
  } else {
    program.Destroy();
  }
}

void TGraph::SetColors(const glm::vec4& firstColour, const glm::vec4& secondColour) {
  firstColor = firstColour;
  secondColor = secondColour;
}

void TGraph::Pass::SetWidth(float width) {
  // Aliased lines are as wide as the width rounded, at least a pixel.
  lineWidth = std::clamp(static_cast<int>(std::lround(width)), 1, 1024);
  // Segment finds a thin line's run in column i and adds it to columns i - shift - lineWidth + 1
  // to i - shift. Width 3 gives shift -1, so i - 1 to i + 1; width 4 also gives shift -1 and, with
  // the line moved by half a pixel, i - 2 to i + 1.
  offset = lineWidth % 2 == 0 ? 0.5 : 0.0;
  shift = -((lineWidth - 1) / 2);
}

void TGraph::SetLineWidths(float firstWidth, float secondWidth) {
  first.SetWidth(firstWidth);
  second.SetWidth(secondWidth);
  stripWidths[0] = firstWidth;
  stripWidths[1] = secondWidth;
}

void TGraph::SetLimits(float upper, float lower) { program.SetLimits(upper, lower); }

void TGraph::SetViewWidth(float width) { program.SetViewWidth(width); }

void TGraph::SetX(const float* xs, int n) {
  n = ClampedCount(n, pointCount);
  if (xs != nullptr) {
    std::copy(xs, xs + n, x.begin());
  }
  // The strips' x stay in their buffer until replaced.
  if (strip) {
    // The strip takes all its points at once, so x keeps the whole set and a smaller n changes
    // only the front of it.
    strip->SetX(x.data());
  }
}

void TGraph::SetValue(const float* v, int n) {
  n = ClampedCount(n, pointCount);
  if (v == nullptr) {
    return;
  }
  for (int i = 0; i < n; ++i) {
    value[static_cast<size_t>(i)] = std::max(v[i], 0.0f);  // a NaN counts as 0 too
  }
}

void TGraph::Resize(int width, int height) {
  const int blocks = ResizeRaster(width, height);
  FloatStorage(quadX, 6 * blocks, GL_STREAM_DRAW);
  FloatStorage(quadY, 6 * blocks, GL_STREAM_DRAW);
  for (GLuint texture : textures) {
    glBindTexture(GL_TEXTURE_2D, texture);
    // Width and height change places: a viewport of 800 x 300 gets a texture 300 wide and 800
    // high.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, height, width, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    TextureParameters(GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST);
  }
}

void TGraph::Draw(const float* y, int n) {
  n = ClampedCount(n, pointCount);
  if (strip) {
    const glm::vec4 colours[2] = {firstColor, secondColor};
    strip->Draw(y, value.data(), n, program.Projection(), colours, stripWidths);
    return;
  }
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (n < 2 || viewport[2] <= 0 || viewport[3] <= 0 || y == nullptr) {
    return;
  }
  if (viewport[2] != columns || viewport[3] != rows) {
    Resize(viewport[2], viewport[3]);
  }
  Rasterise(y, n);
  const int blocks = Resolve();
  if (blocks == 0) {
    return;
  }

  // The rows some block lit, of every column (texture row); the rest of
  // the texture is never sampled.
  currentTexture ^= 1;
  glBindTexture(GL_TEXTURE_2D, textures[currentTexture]);
  // Only part of each column is uploaded, so OpenGL must be told that columns start rows pixels
  // apart. With 300 rows and an envelope of 100 to 140, it reads 40 pixels and skips 260 to reach
  // the next column.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rows);
  glTexSubImage2D(GL_TEXTURE_2D, 0, envelopeLow, 0, envelopeHigh - envelopeLow, columns, GL_RGBA,
                  GL_UNSIGNED_BYTE, &pixels[static_cast<size_t>(envelopeLow)]);
  // This setting belongs to the context, so a length left here would skew later uploads.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  CopyFloats(quadX, quadXs.data(), 6 * blocks);
  CopyFloats(quadY, quadYs.data(), 6 * blocks);
  // The quads' corners are fractions of the viewport from 0 to 1, not the curve's units, so the
  // curve's projection does not serve here.
  program.Use(GraphProjection(1.0f, 1.0f, 0.0f));
  glBindVertexArray(vertexArray);
  glDrawArrays(GL_TRIANGLES, 0, 6 * blocks);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}
