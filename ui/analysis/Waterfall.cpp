#include "ui/analysis/Waterfall.h"

#include "ui/analysis/BinPositions.h"
#include "ui/draw/ShaderLoader.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const char* const waterfallVertexSource = R"(#version 330 core
layout(location = 0) in float a_vertex_x;
layout(location = 1) in float a_vertex_y;
layout(location = 2) in vec2 a_tex;
uniform mat4 mvp;
out vec2 tex;
void main() {
  gl_Position = mvp * vec4(a_vertex_x, a_vertex_y, 0.0, 1.0);
  tex = a_tex;
}
)";

const char* const waterfallFragmentSource = R"(#version 330 core
in vec2 tex;
uniform sampler2D s_texture;
uniform vec4 color_l;
uniform vec4 color_r;
layout(location = 0) out vec4 outColor;
void main() {
  vec4 t = texture(s_texture, tex);
  outColor = vec4(color_l.rgb * t.r + color_r.rgb * t.g, 1.0);
}
)";

// Gives the bound buffer `count` floats of storage and maps all of it.
float* MapNew(GLuint buffer, int count, GLenum usage) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(count) * static_cast<GLsizeiptr>(sizeof(float));
  glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, usage);
  return static_cast<float*>(
      glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
}

// A black RG8 image of columns x lines, its rows padded for any unpack
// alignment (OpenGL 3.3 cannot clear a texture without a framebuffer).
std::vector<std::uint8_t> BlackImage(int columns, int lines) {
  const size_t row = (2 * static_cast<size_t>(columns) + 7) & ~static_cast<size_t>(7);
  return std::vector<std::uint8_t>(row * static_cast<size_t>(lines), 0);
}

}  // namespace

Waterfall::Waterfall(int columnCount, int lineCount, float linesPerSecond, float frameRate)
    : ready(false),
      columns(columnCount),
      lines(lineCount),
      currentIsFirst(true),
      rowsFilled(lineCount),
      scrollPosition(1.0f),
      scrollRate(0.0f),
      maxLag(0.0f),
      viewWidth(1.0f),
      viewHeight(1.0f),
      dBMin(-180.0f),
      dBMax(0.0f),
      lineBuffer(),
      textures(),
      currentTexture(0),
      previousTexture(0),
      xBuffer(0),
      texCoordBuffer(0),
      yBuffers(),
      vertexArrays(),
      program(0),
      mvpLocation(-1),
      textureLocation(-1),
      colorLLocation(-1),
      colorRLocation(-1) {
  // A texture needs at least two columns (u runs from 0 to 1) and one row.
  if (columns < 2 || lines < 1) {
    return;
  }
  InitQuads();
  if (!ready) {
    return;
  }
  rowsFilled = lines;
  scrollRate = linesPerSecond / frameRate;
  // The scroll rules need a positive, finite rate; a display that reports
  // nonsense scrolls one row per frame rather than freezing the picture.
  if (!(scrollRate > 0.0f) || !std::isfinite(scrollRate)) {
    scrollRate = 1.0f;
  }
  scrollPosition = 1.0f;
  maxLag = std::ceil(scrollRate);
  currentIsFirst = true;
  currentTexture = textures[0];
  previousTexture = textures[1];
  viewWidth = 1.0f;
  viewHeight = 1.0f;
  dBMin = -180.0f;
  dBMax = 0.0f;
  lineBuffer = std::make_unique<std::uint8_t[]>(2 * static_cast<size_t>(columns));
}

Waterfall::~Waterfall() {
  DeleteQuads();
  lineBuffer.reset();
}

void Waterfall::SetdBLimits(float min, float max) {
  dBMin = min;
  dBMax = max;
}

void Waterfall::SetViewWidth(float width) { viewWidth = width; }

void Waterfall::SetViewHeight(float height) { viewHeight = height; }

// ---------------------------------------------------------------------------
// Set-up and tear-down
// ---------------------------------------------------------------------------

void Waterfall::InitQuads() {
  if (ready) {
    return;
  }
  program = LoadProgram(waterfallVertexSource, waterfallFragmentSource);
  if (program == 0) {
    return;
  }
  mvpLocation = glGetUniformLocation(program, "mvp");
  textureLocation = glGetUniformLocation(program, "s_texture");
  colorLLocation = glGetUniformLocation(program, "color_l");
  colorRLocation = glGetUniformLocation(program, "color_r");

  glGenBuffers(1, &xBuffer);
  glGenBuffers(1, &texCoordBuffer);
  glGenBuffers(2, yBuffers);
  glGenVertexArrays(2, vertexArrays);

  InitializeBuffers();
  InitializeFrequency(false);

  for (int strip = 0; strip < 2; ++strip) {
    glBindVertexArray(vertexArrays[strip]);
    glBindBuffer(GL_ARRAY_BUFFER, xBuffer);
    glVertexAttribPointer(0, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, yBuffers[strip]);
    glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, texCoordBuffer);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(2);
  }
  glBindVertexArray(0);

  GLint maxTextureSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
  if (columns > maxTextureSize) {
    std::puts("Maximum texture size exceeded.");
    std::fflush(stdout);
    // Nothing made so far would ever be drawn: release it now.
    ReleaseObjects();
    return;
  }

  glGenTextures(2, textures);
  glActiveTexture(GL_TEXTURE0);
  for (GLuint texture : textures) {
    glBindTexture(GL_TEXTURE_2D, texture);
    // One level, all black.
    const std::vector<std::uint8_t> black = BlackImage(columns, lines);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, columns, lines, 0, GL_RG, GL_UNSIGNED_BYTE, black.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  }
  ready = true;
}

void Waterfall::InitializeBuffers() {
  const int vertices = 2 * columns;
  if (float* y = MapNew(yBuffers[0], vertices, GL_STATIC_DRAW)) {
    for (int k = 0; k < columns; ++k) {
      y[2 * k] = 1.0f;
      y[2 * k + 1] = 0.0f;
    }
    glUnmapBuffer(GL_ARRAY_BUFFER);
  }
  if (float* y = MapNew(yBuffers[1], vertices, GL_STATIC_DRAW)) {
    for (int k = 0; k < columns; ++k) {
      y[2 * k] = 0.0f;
      y[2 * k + 1] = -1.0f;
    }
    glUnmapBuffer(GL_ARRAY_BUFFER);
  }
  if (float* t = MapNew(texCoordBuffer, 2 * vertices, GL_STATIC_DRAW)) {
    const float last = static_cast<float>(columns - 1);
    for (int k = 0; k < columns; ++k) {
      const float u = static_cast<float>(k) / last;
      t[4 * k] = u;
      t[4 * k + 1] = 0.0f;
      t[4 * k + 2] = u;
      t[4 * k + 3] = 1.0f;
    }
    glUnmapBuffer(GL_ARRAY_BUFFER);
  }
}

void Waterfall::InitializeFrequency(bool log) {
  if (xBuffer == 0) {
    return;
  }
  if (float* x = MapNew(xBuffer, 2 * columns, GL_DYNAMIC_DRAW)) {
    // The spectrum's points use the same rule, so curve and columns line up.
    for (int k = 0; k < columns; ++k) {
      x[2 * k] = x[2 * k + 1] = BinPosition(k, columns, log);
    }
    glUnmapBuffer(GL_ARRAY_BUFFER);
  }
}

void Waterfall::ReleaseObjects() {
  glDeleteProgram(program);
  glDeleteBuffers(2, yBuffers);
  glDeleteBuffers(1, &xBuffer);
  glDeleteBuffers(1, &texCoordBuffer);
  glDeleteVertexArrays(2, vertexArrays);
  glDeleteTextures(2, textures);
  program = 0;
  yBuffers[0] = yBuffers[1] = 0;
  xBuffer = 0;
  texCoordBuffer = 0;
  vertexArrays[0] = vertexArrays[1] = 0;
  textures[0] = textures[1] = 0;
  currentTexture = previousTexture = 0;
  ready = false;
}

void Waterfall::DeleteQuads() {
  if (ready) {
    ReleaseObjects();
  }
}

// ---------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------

std::uint8_t Waterfall::dB2intensity(float dB) {
  if (dB >= dBMax) {
    return 255;
  }
  // Written so that NaN (and a NaN bound) falls through to 0: a float that
  // is not a number must never reach the integer conversion.
  if (!(dB > dBMin)) {
    return 0;
  }
  const float scaled = (dB - dBMin) / (dBMax - dBMin) * 255.0f;
  if (!(scaled > 0.0f)) {
    return 0;
  }
  if (scaled >= 255.0f) {
    return 255;
  }
  return static_cast<std::uint8_t>(scaled);
}

void Waterfall::InsertLine(const float* left, const float* right) {
  if (!ready || !lineBuffer || left == nullptr || right == nullptr) {
    return;
  }
  if (rowsFilled == lines) {
    // The current texture is full (or this is the first row): the other
    // texture becomes current, cleared, and the scroll follows it.
    rowsFilled = 0;
    scrollPosition -= static_cast<float>(lines);
    const GLuint full = currentTexture;
    currentTexture = previousTexture;
    previousTexture = full;
    currentIsFirst = !currentIsFirst;
    glBindTexture(GL_TEXTURE_2D, currentTexture);
    const std::vector<std::uint8_t> black = BlackImage(columns, lines);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, columns, lines, GL_RG, GL_UNSIGNED_BYTE, black.data());
  }
  std::uint8_t* row = lineBuffer.get();
  for (int k = 0; k < columns; ++k) {
    row[2 * k] = dB2intensity(left[k]);
    row[2 * k + 1] = dB2intensity(right[k]);
  }
  glBindTexture(GL_TEXTURE_2D, currentTexture);
  // The first row of a texture is its last row; later rows climb upward.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, lines - rowsFilled - 1, columns, 1, GL_RG, GL_UNSIGNED_BYTE, row);
  rowsFilled += 1;
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void Waterfall::Render(const glm::vec4& colorLeft, const glm::vec4& colorRight) {
  if (!ready) {
    return;
  }
  // Keep the scroll within maxLag rows of the rows actually inserted: it
  // stops soon when rows stop, and catches up after a burst.
  const float diff = static_cast<float>(rowsFilled) - scrollPosition;
  if (diff >= 0.0f && diff > maxLag) {
    scrollPosition += diff - maxLag;
  } else if (diff < 0.0f && diff < -maxLag) {
    scrollPosition += diff + maxLag;
  }
  const float P = scrollPosition;
  const float W = viewWidth;
  const float H = viewHeight;
  const float L = static_cast<float>(lines);

  // Orthographic left 0, right W, bottom -H, top 0, after shifting the
  // strips down by P / L.
  glm::mat4 mvp(1.0f);
  mvp[0] = glm::vec4(2.0f / W, 0.0f, 0.0f, 0.0f);
  mvp[1] = glm::vec4(0.0f, 2.0f / H, 0.0f, 0.0f);
  mvp[2] = glm::vec4(0.0f, 0.0f, -1.0f, 0.0f);
  mvp[3] = glm::vec4(-1.0f, 1.0f - 2.0f * P / (L * H), 0.0f, 1.0f);

  scrollPosition = P + scrollRate;

  glUseProgram(program);
  glUniform1i(textureLocation, 0);
  glUniformMatrix4fv(mvpLocation, 1, GL_FALSE, &mvp[0][0]);
  glUniform4fv(colorLLocation, 1, &colorLeft[0]);
  glUniform4fv(colorRLocation, 1, &colorRight[0]);
  glActiveTexture(GL_TEXTURE0);

  const GLsizei vertices = 2 * columns;
  glBindVertexArray(vertexArrays[0]);
  glBindTexture(GL_TEXTURE_2D, currentTexture);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, vertices);
  glBindVertexArray(vertexArrays[1]);
  glBindTexture(GL_TEXTURE_2D, previousTexture);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, vertices);

  glUseProgram(0);
  glBindVertexArray(0);
}
