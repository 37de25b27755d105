/*
 * Draws a curve from two float buffers, x and y, that a vertex array feeds to attributes 0 and 1
 * of one flat-colour shader. The constructor allocates both for pointCount points but fills x
 * alone; Draw uploads y and strokes the same strip twice. The buffers keep that first size, so
 * SetX and Draw pass their counts through ClampedCount before copying. Colours and widths are
 * plain fields read at draw time, while limits and view width go straight to the program.
 */
#include "ui/draw/lgraph.h"

#include <algorithm>

namespace {

const char* const lineVertexSource = R"(#version 330 core
layout(location = 0) in float a_x;
layout(location = 1) in float a_y;
uniform mat4 projection;
void main() {
  gl_Position = projection * vec4(a_x, a_y, 0.0, 1.0);
}
)";

const char* const lineFragmentSource = R"(#version 330 core
uniform vec4 color;
layout(location = 0) out vec4 f_color;
void main() {
  f_color = color;
}
)";

}  // namespace

LGraph::LGraph(int N) : program(lineVertexSource, lineFragmentSource), pointCount(std::max(N, 0)) {
  ProgramLoad();
  glGenBuffers(1, &xBuffer);
  glGenBuffers(1, &yBuffer);
  FloatStorage(xBuffer, pointCount, GL_DYNAMIC_DRAW);
  // Dividing by the last index rather than the count puts the final point exactly on 1: five
  // points get 0, 0.25, 0.5, 0.75 and 1.
  const float last = static_cast<float>(pointCount - 1);
  WriteFloats(xBuffer, pointCount, [&](float* x) {
    for (int i = 0; i < pointCount; ++i) {
      x[i] = static_cast<float>(i) / last;
    }
  });
  FloatStorage(yBuffer, pointCount, GL_STREAM_DRAW);
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  FloatAttribute(0, xBuffer);
  FloatAttribute(1, yBuffer);
  glBindVertexArray(0);
}

LGraph::~LGraph() {
  glDeleteBuffers(1, &xBuffer);
  glDeleteBuffers(1, &yBuffer);
  glDeleteVertexArrays(1, &vertexArray);
}

void LGraph::ProgramLoad() { program.Load(); }

void LGraph::ProgramDestroy() { program.Destroy(); }

void LGraph::SetColors(const glm::vec4& first, const glm::vec4& second) {
  firstColor = first;
  secondColor = second;
}

void LGraph::SetLineWidths(float first, float second) {
  firstLineWidth = first;
  secondLineWidth = second;
}

void LGraph::SetLimits(float upper, float lower) { program.SetLimits(upper, lower); }

void LGraph::SetViewWidth(float width) { program.SetViewWidth(width); }

void LGraph::SetX(const float* x, int n) { CopyFloats(xBuffer, x, ClampedCount(n, pointCount)); }

void LGraph::Draw(const float* y, int n) {
  n = ClampedCount(n, pointCount);
  CopyFloats(yBuffer, y, n);
  program.Use();
  glBindVertexArray(vertexArray);
  program.SetColor(firstColor);
  glLineWidth(firstLineWidth);
  glDrawArrays(GL_LINE_STRIP, 0, n);
  // Drawn later over the same points, the second colour covers the first where the two strokes
  // overlap.
  program.SetColor(secondColor);
  glLineWidth(secondLineWidth);
  glDrawArrays(GL_LINE_STRIP, 0, n);
  glBindVertexArray(0);
  glUseProgram(0);
}
