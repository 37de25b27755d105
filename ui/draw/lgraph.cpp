#include "ui/draw/lgraph.h"

#include "ui/draw/GraphSupport.h"

#include <algorithm>
#include <cstring>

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

const char* const shadedFragmentSource = R"(#version 330 core
in float value;
uniform vec4 color;
layout(location = 0) out vec4 f_color;
void main() {
  f_color = vec4(color.rgb * value, color.a);
}
)";

// x = 0 .. W across the viewport, y = L (bottom) .. U (top).
// Counts beyond the buffer would map past its end; negative ones map nothing.
int ClampCount(int n, int pointCount) { return std::clamp(n, 0, pointCount); }

// Replaces the first n floats of buffer, invalidating the rest.
void UploadFloats(GLuint buffer, const float* data, int n) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  if (n <= 0 || data == nullptr) {
    return;
  }
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(n) * static_cast<GLsizeiptr>(sizeof(float));
  void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
  if (mapped != nullptr) {
    std::memcpy(mapped, data, static_cast<size_t>(bytes));
    glUnmapBuffer(GL_ARRAY_BUFFER);
  }
}

// Gives buffer N floats of storage, x[i] = i / (N - 1) from 0 to 1.
void FillEvenX(GLuint buffer, int N) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(N) * static_cast<GLsizeiptr>(sizeof(float));
  glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
  if (N <= 0) {
    return;
  }
  auto* x = static_cast<float*>(
      glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
  if (x == nullptr) {
    return;
  }
  const float last = static_cast<float>(N - 1);
  for (int i = 0; i < N; ++i) {
    x[i] = static_cast<float>(i) / last;
  }
  glUnmapBuffer(GL_ARRAY_BUFFER);
}

void Storage(GLuint buffer, int N, GLenum usage) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(N) * static_cast<GLsizeiptr>(sizeof(float)), nullptr,
               usage);
}

// Both passes of a line strip of n vertices; the program and vertex array
// are bound by the caller.
void DrawPasses(GLint colorLocation, const glm::vec4& firstColor, float firstWidth,
                const glm::vec4& secondColor, float secondWidth, int n) {
  glUniform4fv(colorLocation, 1, &firstColor[0]);
  glLineWidth(firstWidth);
  glDrawArrays(GL_LINE_STRIP, 0, n);
  glUniform4fv(colorLocation, 1, &secondColor[0]);
  glLineWidth(secondWidth);
  glDrawArrays(GL_LINE_STRIP, 0, n);
}

}  // namespace

// ---------------------------------------------------------------------------
// LGraph
// ---------------------------------------------------------------------------

LGraph::LGraph(int N)
    : program(0),
      colorLocation(-1),
      projectionLocation(-1),
      xBuffer(0),
      yBuffer(0),
      vertexArray(0),
      pointCount(std::max(N, 0)),
      firstColor(0.0f),
      secondColor(0.0f),
      firstLineWidth(1.0f),
      secondLineWidth(3.0f),
      upperLimit(1.0f),
      lowerLimit(-1.0f),
      viewWidth(1.0f) {
  ProgramLoad();
  glGenBuffers(1, &xBuffer);
  glGenBuffers(1, &yBuffer);
  FillEvenX(xBuffer, pointCount);
  Storage(yBuffer, pointCount, GL_STREAM_DRAW);

  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  FloatAttribute(0, xBuffer);
  FloatAttribute(1, yBuffer);
  glBindVertexArray(0);
  viewWidth = 1.0f;
}

LGraph::~LGraph() {
  ProgramDestroy();
  glDeleteBuffers(1, &xBuffer);
  glDeleteBuffers(1, &yBuffer);
  glDeleteVertexArrays(1, &vertexArray);
}

void LGraph::ProgramLoad() {
  ProgramDestroy();  // a second load replaces the program, it does not leak it
  program = LoadGraphProgram(lineVertexSource, lineFragmentSource, colorLocation, projectionLocation);
}

void LGraph::ProgramDestroy() {
  glDeleteProgram(program);
  program = 0;
}

void LGraph::SetColors(const glm::vec4& first, const glm::vec4& second) {
  firstColor = first;
  secondColor = second;
}

void LGraph::SetLineWidths(float first, float second) {
  firstLineWidth = first;
  secondLineWidth = second;
}

void LGraph::SetLimits(float upper, float lower) {
  upperLimit = upper;
  lowerLimit = lower;
}

void LGraph::SetViewWidth(float width) { viewWidth = width; }

void LGraph::SetX(const float* x, int n) { UploadFloats(xBuffer, x, ClampCount(n, pointCount)); }

void LGraph::Draw(const float* y, int n) {
  n = ClampCount(n, pointCount);
  UploadFloats(yBuffer, y, n);
  glUseProgram(program);
  glBindVertexArray(vertexArray);
  const glm::mat4 projection = GraphProjection(viewWidth, upperLimit, lowerLimit);
  glUniformMatrix4fv(projectionLocation, 1, GL_FALSE, &projection[0][0]);
  DrawPasses(colorLocation, firstColor, firstLineWidth, secondColor, secondLineWidth, n);
  glBindVertexArray(0);
  glUseProgram(0);
}

// ---------------------------------------------------------------------------
// TGraph
// ---------------------------------------------------------------------------

TGraph::TGraph(int N)
    : program(0),
      colorLocation(-1),
      projectionLocation(-1),
      xBuffer(0),
      yBuffer(0),
      valueBuffer(0),
      vertexArray(0),
      pointCount(std::max(N, 0)),
      firstColor(0.0f),
      secondColor(0.0f),
      firstLineWidth(1.0f),
      secondLineWidth(3.0f),
      upperLimit(1.0f),
      lowerLimit(-1.0f),
      viewWidth(1.0f) {
  ProgramLoad();
  glGenBuffers(1, &xBuffer);
  glGenBuffers(1, &yBuffer);
  glGenBuffers(1, &valueBuffer);
  FillEvenX(xBuffer, pointCount);
  Storage(yBuffer, pointCount, GL_STREAM_DRAW);
  Storage(valueBuffer, pointCount, GL_DYNAMIC_DRAW);

  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  FloatAttribute(0, xBuffer);
  FloatAttribute(1, yBuffer);
  FloatAttribute(2, valueBuffer);
  glBindVertexArray(0);
  viewWidth = 1.0f;
}

TGraph::~TGraph() {
  ProgramDestroy();
  glDeleteBuffers(1, &xBuffer);
  glDeleteBuffers(1, &yBuffer);
  glDeleteBuffers(1, &valueBuffer);
  glDeleteVertexArrays(1, &vertexArray);
}

void TGraph::ProgramLoad() {
  ProgramDestroy();  // a second load replaces the program, it does not leak it
  program = LoadGraphProgram(shadedVertexSource, shadedFragmentSource, colorLocation, projectionLocation);
}

void TGraph::ProgramDestroy() {
  glDeleteProgram(program);
  program = 0;
}

void TGraph::SetColors(const glm::vec4& first, const glm::vec4& second) {
  firstColor = first;
  secondColor = second;
}

void TGraph::SetLineWidths(float first, float second) {
  firstLineWidth = first;
  secondLineWidth = second;
}

void TGraph::SetLimits(float upper, float lower) {
  upperLimit = upper;
  lowerLimit = lower;
}

void TGraph::SetViewWidth(float width) { viewWidth = width; }

void TGraph::SetX(const float* x, int n) { UploadFloats(xBuffer, x, ClampCount(n, pointCount)); }

void TGraph::SetValue(const float* v, int n) { UploadFloats(valueBuffer, v, ClampCount(n, pointCount)); }

void TGraph::Draw(const float* y, int n) {
  n = ClampCount(n, pointCount);
  UploadFloats(yBuffer, y, n);
  glUseProgram(program);
  glBindVertexArray(vertexArray);
  const glm::mat4 projection = GraphProjection(viewWidth, upperLimit, lowerLimit);
  glUniformMatrix4fv(projectionLocation, 1, GL_FALSE, &projection[0][0]);
  DrawPasses(colorLocation, firstColor, firstLineWidth, secondColor, secondLineWidth, n);
  glBindVertexArray(0);
  glUseProgram(0);
}
