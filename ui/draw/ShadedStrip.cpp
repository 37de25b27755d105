/*
 * Draws one strip of points twice from a single upload, each pass's colour scaled by the
 * brightness interpolated between points. The x coordinates stay in their buffer from construction
 * or the last SetX, while Draw uploads heights and brightness anew and then changes only colour
 * and line width between the passes.
 */
#include "ui/draw/ShadedStrip.h"

#include <algorithm>

namespace {

// One strip drawn twice, a brightness per vertex scaling the pass's colour.
const char* const shadedVertexSource = R"(#version 330 core
layout(location = 0) in float a_x;
layout(location = 1) in float a_y;
layout(location = 2) in float a_v;
uniform mat4 projection;
out float value;
void main() {
  gl_Position = projection * vec4(a_x, a_y, 0.0, 1.0);
  value = a_v;
}
)";

// Brightness scales the colour but not alpha: (1.0, 0.5, 0.0, 0.8) at 0.5 gives (0.5, 0.25, 0.0,
// 0.8).
const char* const shadedFragmentSource = R"(#version 330 core
in float value;
uniform vec4 color;
layout(location = 0) out vec4 f_color;
void main() {
  f_color = vec4(color.rgb * value, color.a);
}
)";

}  // namespace

ShadedStrip::ShadedStrip(int N, const char* owner)
    : program(shadedVertexSource, shadedFragmentSource, owner), pointCount(std::max(N, 0)) {
  ProgramLoad();
  glGenBuffers(3, buffers);
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  FloatStorage(buffers[0], pointCount, GL_DYNAMIC_DRAW);
  FloatStorage(buffers[1], pointCount, GL_STREAM_DRAW);
  FloatStorage(buffers[2], pointCount, GL_STREAM_DRAW);
  for (GLuint i = 0; i < 3; ++i) {
    FloatAttribute(i, buffers[i]);
  }
  glBindVertexArray(0);
  const float last = static_cast<float>(pointCount - 1);
  // Five points get x = 0, 0.25, 0.5, 0.75, 1.
  WriteFloats(buffers[0], pointCount, [&](float* x) {
    for (int i = 0; i < pointCount; ++i) {
      x[i] = static_cast<float>(i) / last;
    }
  });
}

ShadedStrip::~ShadedStrip() {
  glDeleteBuffers(3, buffers);
  glDeleteVertexArrays(1, &vertexArray);
}

void ShadedStrip::ProgramLoad() { program.Load(); }

void ShadedStrip::ProgramDestroy() { program.Destroy(); }

// No count is passed, so xs must hold pointCount values; null keeps the present x.
void ShadedStrip::SetX(const float* xs) {
  // The whole buffer is written: a write replaces its contents.
  if (xs != nullptr) {
    CopyFloats(buffers[0], xs, pointCount);
  }
}

void ShadedStrip::Draw(const float* y, const float* value, int n, const glm::mat4& projection,
                       const glm::vec4 (&colours)[2], const float (&widths)[2]) {
  // The buffers hold pointCount values, so a larger n is cut to that; fewer than two points make
  // no line.
  n = std::min(n, pointCount);
  if (n < 2 || y == nullptr || value == nullptr) {
    return;
  }
  CopyFloats(buffers[1], y, n);
  CopyFloats(buffers[2], value, n);
  program.Use(projection);
  glBindVertexArray(vertexArray);
  for (int pass = 0; pass < 2; ++pass) {
    program.SetColor(colours[pass]);
    glLineWidth(widths[pass]);
    glDrawArrays(GL_LINE_STRIP, 0, n);
  }
  glBindVertexArray(0);
  glUseProgram(0);
}
