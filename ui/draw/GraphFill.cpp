#include "ui/draw/GraphFill.h"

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
  FloatStorage(buffer, 2 * N, GL_DYNAMIC_DRAW);
  WriteFloats(buffer, 2 * N, [&](float* v) {
    for (int i = 0; i < N; ++i, v += 2) {
      pair(i, v[0], v[1]);
    }
  });
}

}  // namespace

GraphFill::GraphFill(int N) : program(fillVertexSource, fillFragmentSource), pointCount(std::max(N, 0)) {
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
}

GraphFill::~GraphFill() {
  glDeleteBuffers(1, &xBuffer);
  glDeleteBuffers(1, &yBuffer);
  glDeleteBuffers(1, &valueBuffer);
  glDeleteVertexArrays(1, &vertexArray);
}

void GraphFill::ProgramLoad() { program.Load(); }

void GraphFill::ProgramDestroy() { program.Destroy(); }

void GraphFill::SetColor(const glm::vec4& colour) { color = colour; }

void GraphFill::SetLimits(float upper, float lower) { program.SetLimits(upper, lower); }

void GraphFill::SetViewWidth(float width) { program.SetViewWidth(width); }

void GraphFill::SetX(const float* x, int n) {
  n = std::clamp(n, 0, pointCount);
  if (x == nullptr) {
    n = 0;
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
