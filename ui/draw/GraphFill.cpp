#include "ui/draw/GraphFill.h"

#include "common/Levels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

const char* const fillVertexSource = R"(#version 330 core
layout(location = 0) in float a_x;
layout(location = 1) in float a_y;
layout(location = 2) in float a_value;
uniform mat4 projection;
out float value;
void main() {
  gl_Position = projection * vec4(a_x, a_y, 0.0, 1.0);
  value = a_value;
}
)";

const char* const fillFragmentSource = R"(#version 330 core
in float value;
uniform vec4 color;
layout(location = 0) out vec4 f_color;
void main() {
  f_color = vec4(color.rgb * value, 1.0);
}
)";

// The columns' quads, in pixels from the viewport's corner. Each fragment
// reads its column's two heights (window rows): the band's upper edge, as
// the rasteriser puts the strip's edge (its vertices on a grid of 1/256 of a
// pixel), and the curve as the strip's shading sees it (unrounded).
const char* const columnsVertexSource = R"(#version 330 core
layout(location = 0) in float a_x;
layout(location = 1) in float a_y;
uniform mat4 projection;
uniform sampler2D heights;
out float column;
void main() {
  gl_Position = projection * vec4(a_x, a_y, 0.0, 1.0);
  column = a_x / float(textureSize(heights, 0).x);
}
)";

const char* const columnsFragmentSource = R"(#version 330 core
in float column;
uniform sampler2D heights;
uniform vec4 color;
uniform float depth;
uniform float row;
layout(location = 0) out vec4 f_color;
void main() {
  vec2 h = texture(heights, vec2(column, row)).rg;
  float below = h.r - gl_FragCoord.y;
  if (!(below > 0.0 && below < depth)) {
    discard;
  }
  f_color = vec4(color.rgb * (1.0 - (h.g - gl_FragCoord.y) / depth), 1.0);
}
)";

// Columns per quad: narrow enough that a quad's rows follow the curve, wide
// enough that the quads cost nothing to set up.
constexpr int kColumnsPerQuad = 16;

// The height of a column no segment covers: below every row.
constexpr float kUnlit = -std::numeric_limits<float>::max();

// A window coordinate where the rasteriser puts it: on a grid of 1/256 pixel.
double Snapped(double v) { return std::nearbyint(v * 256.0) / 256.0; }

// Gives buffer 2N floats and fills the pair (first(i), second(i)) per point.
template <typename Pair>
void FillPairs(GLuint buffer, int N, Pair pair) {
  FloatStorage(buffer, 2 * N, GL_DYNAMIC_DRAW);
  WriteFloats(buffer, 2 * N, [&](float* v) {
    for (int i = 0; i < N; ++i, v += 2) {
      pair(i, v[0], v[1]);
    }
  });
}

}  // namespace

GraphFill::GraphFill(int N, Form f)
    : form(f),
      program(f == Form::Strip ? fillVertexSource : columnsVertexSource,
              f == Form::Strip ? fillFragmentSource : columnsFragmentSource),
      pointCount(std::max(N, 0)) {
  ProgramLoad();
  glGenBuffers(1, &xBuffer);
  glGenBuffers(1, &yBuffer);
  glGenVertexArrays(1, &vertexArray);
  const float last = static_cast<float>(pointCount - 1);
  if (form == Form::Columns) {
    xs.resize(static_cast<std::size_t>(pointCount));
    for (int i = 0; i < pointCount; ++i) {
      xs[static_cast<std::size_t>(i)] = static_cast<float>(i) / last;
    }
    ys.assign(static_cast<std::size_t>(pointCount), 0.0f);
    glGenTextures(2, textures);
    glBindVertexArray(vertexArray);
    FloatAttribute(0, xBuffer);
    FloatAttribute(1, yBuffer);
    glBindVertexArray(0);
    return;
  }

  glGenBuffers(1, &valueBuffer);
  FillPairs(xBuffer, pointCount,
            [last](int i, float& upper, float& lower) { upper = lower = static_cast<float>(i) / last; });
  FillPairs(yBuffer, pointCount, [](int, float& upper, float& lower) {
    upper = kdBCeiling;
    lower = kdBFloor;
  });
  FillPairs(valueBuffer, pointCount, [](int, float& upper, float& lower) {
    upper = 1.0f;
    lower = 0.0f;
  });

  glBindVertexArray(vertexArray);
  FloatAttribute(0, xBuffer);
  FloatAttribute(1, yBuffer);
  FloatAttribute(2, valueBuffer);
  glBindVertexArray(0);
}

GraphFill::~GraphFill() {
  glDeleteBuffers(1, &xBuffer);
  glDeleteBuffers(1, &yBuffer);
  glDeleteBuffers(1, &valueBuffer);
  glDeleteVertexArrays(1, &vertexArray);
  glDeleteTextures(2, textures);
}

void GraphFill::ProgramLoad() {
  program.Load();
  depthLocation = glGetUniformLocation(program.Name(), "depth");
  rowLocation = glGetUniformLocation(program.Name(), "row");
}

void GraphFill::ProgramDestroy() { program.Destroy(); }

void GraphFill::SetColor(const glm::vec4& colour) { color = colour; }

void GraphFill::SetLimits(float upper, float lower) { program.SetLimits(upper, lower); }

void GraphFill::SetViewWidth(float width) { program.SetViewWidth(width); }

void GraphFill::SetX(const float* x, int n) {
  n = std::clamp(n, 0, pointCount);
  if (x == nullptr) {
    n = 0;
  }
  if (form == Form::Columns) {
    std::copy_n(x, n, xs.begin());
    return;
  }
  // Both vertices of a point share its x: the band's edges are vertical.
  WriteFloats(xBuffer, 2 * n, [&](float* v) {
    for (int i = 0; i < n; ++i, v += 2) {
      v[0] = v[1] = x[i];
    }
  });
}

void GraphFill::Draw(const float* y, int n) {
  n = std::clamp(n, 0, pointCount);
  if (form == Form::Columns) {
    DrawColumns(y, n);
    return;
  }
  const float depth = (program.Upper() - program.Lower()) * 0.5f;  // half the visible range, in y units
  if (y != nullptr) {
    // Only the pairs drawn are written: the rest of the buffer, invalidated
    // so that no earlier draw is waited for, is never read.
    WriteFloats(yBuffer, 2 * n, [&](float* v) {
      for (int i = 0; i < n; ++i, v += 2) {
        v[0] = y[i];
        v[1] = y[i] - depth;
      }
    });
  }
  program.Use();
  glBindVertexArray(vertexArray);
  program.SetColor(color);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 2 * n);
  glBindVertexArray(0);
  glUseProgram(0);
}

void GraphFill::Prepare(const float* first, const float* second, int n, const GLint viewport[4]) {
  if (form != Form::Columns) {
    return;
  }
  n = std::clamp(n, 0, pointCount);
  const int W = viewport[2];
  const int H = viewport[3];
  for (Prepared& p : prepared) {
    p.curve = nullptr;
    p.cornerX.clear();
    p.cornerY.clear();
  }
  if (n < 2 || W <= 0 || H <= 0 || program.Name() == 0) {
    return;
  }
  Refill(heights, 4 * static_cast<std::size_t>(W), kUnlit);
  const float* curves[2] = {first, second};
  for (int k = 0; k < 2; ++k) {
    if (curves[k] != nullptr) {
      prepared[k].curve = curves[k];
      prepared[k].count = n;
      std::copy_n(viewport, 4, prepared[k].viewport);
      Columns(curves[k], n, viewport, &heights[2 * static_cast<std::size_t>(k) * static_cast<std::size_t>(W)],
              prepared[k]);
    }
  }
  if (textureWidth != W) {
    for (GLuint texture : textures) {
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RG32F, W, 2, 0, GL_RG, GL_FLOAT, nullptr);
      TextureParameters(GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST);
    }
    const int quads = (W + kColumnsPerQuad - 1) / kColumnsPerQuad;
    FloatStorage(xBuffer, 6 * quads, GL_STREAM_DRAW);
    FloatStorage(yBuffer, 6 * quads, GL_STREAM_DRAW);
    textureWidth = W;
  }
  currentTexture ^= 1;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, textures[currentTexture]);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, 2, GL_RG, GL_FLOAT, heights.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

void GraphFill::Columns(const float* y, int n, const GLint viewport[4], float* row, Prepared& quads) {
  const int W = viewport[2];
  const int H = viewport[3];
  // Each column's heights, in window rows, from the segment whose ends
  // enclose the column's centre: the strip covers a centre from its left
  // end up to, not including, its right end. Where no segment does, the
  // column stays dark.
  // Window coordinates of the points as the strip's projection and the
  // viewport put them.
  const glm::mat4 m = program.Projection();
  const float halfWidth = 0.5f * static_cast<float>(W);
  const float halfHeight = 0.5f * static_cast<float>(H);
  const float centreX = static_cast<float>(viewport[0]) + halfWidth;
  const float centreY = static_cast<float>(viewport[1]) + halfHeight;
  // llvmpipe's own arithmetic: the projection in single precision, then
  // the viewport's scale and offset in one fused step; a steep curve moves
  // its edge across a pixel's centre for a last bit of a vertex's place.
  auto windowX = [&](int i) -> double {
    const float clip = m[0][0] * xs[static_cast<std::size_t>(i)] + m[3][0];
    return std::fma(clip, halfWidth, centreX);
  };
  auto windowY = [&](int i) -> double {
    const float clip = m[1][1] * y[i] + m[3][1];
    return std::fma(clip, halfHeight, centreY);
  };
  double xa = windowX(0);
  double ya = windowY(0);
  for (int i = 1; i < n; ++i) {
    const double xb = windowX(i);
    const double yb = windowY(i);
    const double sxa = Snapped(xa), sxb = Snapped(xb);
    if (std::isfinite(xa) && std::isfinite(ya) && std::isfinite(xb) && std::isfinite(yb) && sxb > sxa) {
      const double sya = Snapped(ya), syb = Snapped(yb);
      // Columns whose centres (window x c + 0.5) lie in [sxa, sxb), within
      // the viewport (clamped before they become ints: a point may lie far
      // outside it).
      const double first = std::clamp(std::ceil(sxa - 0.5) - viewport[0], 0.0, static_cast<double>(W));
      const double end = std::clamp(std::ceil(sxb - 0.5) - viewport[0], 0.0, static_cast<double>(W));
      for (int c = static_cast<int>(first); c < static_cast<int>(end); ++c) {
        const double centre = viewport[0] + c + 0.5;
        const double edge = sya + (syb - sya) * ((centre - sxa) / (sxb - sxa));
        const double shade = ya + (yb - ya) * ((centre - xa) / (xb - xa));
        // Far beyond the band's edges a height is as good as any there.
        constexpr double far = 1.0e30;
        row[2 * static_cast<std::size_t>(c)] = static_cast<float>(std::clamp(edge, -far, far));
        row[2 * static_cast<std::size_t>(c) + 1] = static_cast<float>(std::clamp(shade, -far, far));
      }
    }
    xa = xb;
    ya = yb;
  }

  // One quad per run of columns, over the rows its band can reach.
  for (int c0 = 0; c0 < W; c0 += kColumnsPerQuad) {
    const int c1 = std::min(c0 + kColumnsPerQuad, W);
    float low = std::numeric_limits<float>::max();
    float high = std::numeric_limits<float>::lowest();
    for (int c = c0; c < c1; ++c) {
      const float edge = row[2 * static_cast<std::size_t>(c)];
      if (edge != kUnlit && std::isfinite(edge)) {
        low = std::min(low, edge);
        high = std::max(high, edge);
      }
    }
    const float bottom = std::max(std::floor(low - halfHeight) - static_cast<float>(viewport[1]), 0.0f);
    const float top = std::min(std::ceil(high) - static_cast<float>(viewport[1]), static_cast<float>(H));
    if (!(high >= low) || !(top > bottom)) {
      continue;
    }
    const auto left = static_cast<float>(c0);
    const auto right = static_cast<float>(c1);
    quads.cornerX.insert(quads.cornerX.end(), {left, right, left, left, right, right});
    quads.cornerY.insert(quads.cornerY.end(), {bottom, bottom, top, top, bottom, top});
  }
}

void GraphFill::DrawColumns(const float* y, int n) {
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (y != nullptr) {
    std::copy_n(y, n, ys.begin());
  }
  // A curve prepared for this viewport is drawn from its columns, once;
  // another is prepared now, which makes the rasteriser draw what the frame
  // holds so far before its texture can change.
  int k = 0;
  while (k < 2 && !(y != nullptr && prepared[k].curve == y && prepared[k].count == n &&
                    std::equal(viewport, viewport + 4, prepared[k].viewport))) {
    ++k;
  }
  if (k == 2) {
    Prepare(ys.data(), nullptr, n, viewport);
    k = 0;
  }
  Prepared& p = prepared[k];
  const int vertices = static_cast<int>(p.cornerX.size());
  p.curve = nullptr;
  if (vertices == 0) {
    return;
  }
  WriteFloats(xBuffer, vertices, [&](float* v) { std::copy(p.cornerX.begin(), p.cornerX.end(), v); });
  WriteFloats(yBuffer, vertices, [&](float* v) { std::copy(p.cornerY.begin(), p.cornerY.end(), v); });
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, textures[currentTexture]);
  program.Use(GraphProjection(static_cast<float>(viewport[2]), static_cast<float>(viewport[3]), 0.0f));
  program.SetColor(color);
  glUniform1f(depthLocation, 0.5f * static_cast<float>(viewport[3]));
  glUniform1f(rowLocation, (static_cast<float>(k) + 0.5f) / 2.0f);
  glBindVertexArray(vertexArray);
  glDrawArrays(GL_TRIANGLES, 0, vertices);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}
