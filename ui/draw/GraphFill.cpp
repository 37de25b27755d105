#include "ui/draw/GraphFill.h"

#include "ui/draw/GraphSupport.h"

#include <algorithm>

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

// Gives buffer 2N floats and fills the pair (first(i), second(i)) per point.
template <typename Pair>
void FillPairs(GLuint buffer, int N, Pair pair) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(N) * 2 * static_cast<GLsizeiptr>(sizeof(float));
  glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
  if (N <= 0) {
    return;
  }
  auto* v = static_cast<float*>(
      glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
  if (v == nullptr) {
    return;
  }
  for (int i = 0; i < N; ++i) {
    pair(i, v[2 * i], v[2 * i + 1]);
  }
  glUnmapBuffer(GL_ARRAY_BUFFER);
}

}  // namespace

GraphFill::GraphFill(int N)
    : program(0),
      colorLocation(-1),
      projectionLocation(-1),
      xBuffer(0),
      yBuffer(0),
      valueBuffer(0),
      vertexArray(0),
      pointCount(std::max(N, 0)),
      color(0.0f),
      upperLimit(1.0f),
      lowerLimit(-1.0f),
      viewWidth(1.0f) {
  ProgramLoad();
  glGenBuffers(1, &xBuffer);
  glGenBuffers(1, &yBuffer);
  glGenBuffers(1, &valueBuffer);

  const float last = static_cast<float>(pointCount - 1);
  FillPairs(xBuffer, pointCount,
            [last](int i, float& upper, float& lower) { upper = lower = static_cast<float>(i) / last; });
  FillPairs(yBuffer, pointCount, [](int, float& upper, float& lower) {
    upper = 0.0f;
    lower = -180.0f;
  });
  FillPairs(valueBuffer, pointCount, [](int, float& upper, float& lower) {
    upper = 1.0f;
    lower = 0.0f;
  });

  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  FloatAttribute(0, xBuffer);
  FloatAttribute(1, yBuffer);
  FloatAttribute(2, valueBuffer);
  glBindVertexArray(0);
  viewWidth = 1.0f;
}

GraphFill::~GraphFill() {
  ProgramDestroy();
  glDeleteBuffers(1, &xBuffer);
  glDeleteBuffers(1, &yBuffer);
  glDeleteBuffers(1, &valueBuffer);
  glDeleteVertexArrays(1, &vertexArray);
}

void GraphFill::ProgramLoad() {
  ProgramDestroy();  // a second load replaces the program, it does not leak it
  program = LoadGraphProgram(fillVertexSource, fillFragmentSource, colorLocation, projectionLocation);
}

void GraphFill::ProgramDestroy() {
  glDeleteProgram(program);
  program = 0;
}

void GraphFill::SetColor(const glm::vec4& colour) { color = colour; }

void GraphFill::SetLimits(float upper, float lower) {
  upperLimit = upper;
  lowerLimit = lower;
}

void GraphFill::SetViewWidth(float width) { viewWidth = width; }

void GraphFill::SetX(const float* x, int n) {
  n = std::clamp(n, 0, pointCount);
  glBindBuffer(GL_ARRAY_BUFFER, xBuffer);
  if (n == 0 || x == nullptr) {
    return;
  }
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(n) * 2 * static_cast<GLsizeiptr>(sizeof(float));
  auto* v = static_cast<float*>(
      glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
  if (v == nullptr) {
    return;
  }
  // Both vertices of a point share its x: the band's edges are vertical.
  for (int i = 0; i < n; ++i) {
    v[2 * i] = v[2 * i + 1] = x[i];
  }
  glUnmapBuffer(GL_ARRAY_BUFFER);
}

void GraphFill::Draw(const float* y, int n) {
  n = std::clamp(n, 0, pointCount);
  const float U = upperLimit;
  const float L = lowerLimit;
  const float W = viewWidth;
  const float depth = (U - L) * 0.5f;  // half the visible range, in y units

  glBindBuffer(GL_ARRAY_BUFFER, yBuffer);
  if (n > 0 && y != nullptr) {
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(n) * 2 * static_cast<GLsizeiptr>(sizeof(float));
    // Not invalidated: the pairs beyond n keep their earlier values.
    auto* v = static_cast<float*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT));
    if (v != nullptr) {
      for (int i = 0; i < n; ++i) {
        v[2 * i] = y[i];
        v[2 * i + 1] = y[i] - depth;
      }
      glUnmapBuffer(GL_ARRAY_BUFFER);
    }
  }

  glUseProgram(program);
  glBindVertexArray(vertexArray);
  const glm::mat4 projection = GraphProjection(W, U, L);
  glUniformMatrix4fv(projectionLocation, 1, GL_FALSE, &projection[0][0]);
  glUniform4fv(colorLocation, 1, &color[0]);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 2 * n);
  glBindVertexArray(0);
  glUseProgram(0);
}
